/*
 * Pairs bytes into UTF-16 code units without any validation.
 */
#include "common/text/utf16_bytes.h"

namespace vellora::text {

std::u16string decodeUtf16(std::string_view bytes, ByteOrder order) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    const bool bigEndian = order == ByteOrder::BigEndian;
    // Stops before a trailing odd byte, so five bytes give two units.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto first = static_cast<unsigned char>(bytes[i]);
        auto second = static_cast<unsigned char>(bytes[i + 1]);
        // Bytes 0x12 0x34 give 0x1234 big-endian and 0x3412 little-endian.
        units.push_back(
            static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first)));
    }
    return units;
}

}  // namespace vellora::text

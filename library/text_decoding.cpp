/*
 * Lyrics files decide by their byte-order mark first and otherwise fall back to decodeName. INFO
 * texts keep valid UTF-8 and otherwise follow the Latin-1 tag rule, which picks GBK or Latin-1
 * with isGb2312Pairs. The conversions themselves come from the text layer.
 */
#include "library/text_decoding.h"

#include "common/text/gbk_codec.h"
#include "common/text/gbk_text.h"
#include "common/text/utf16_bytes.h"
#include "common/text/utf8.h"

namespace vellora::library {
namespace {

std::string utf16FileText(std::string_view bytes, text::ByteOrder order) {
    return text::utf16ToUtf8(text::decodeUtf16(bytes, order));  // lone surrogates become U+FFFD
}

// ASCII bytes are skipped, and each byte from 0x80 up must open a pair whose two bytes both lie in
// A1-FE. Empty or all-ASCII input gives false. Example: C4 E3 BA C3 makes two pairs, true;
// "Bj\xF6rk" fails because 72 follows F6.
bool isGb2312Pairs(std::string_view bytes) {
    auto inRange = [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b >= 0xA1 && b <= 0xFE;
    };
    bool paired = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) continue;
        if (!inRange(bytes[i]) || i + 1 == bytes.size() || !inRange(bytes[i + 1])) return false;
        paired = true;
        ++i;
    }
    return paired;
}

// Each byte is its own code point, so anything from 0x80 up becomes two UTF-8 bytes: F6 gives
// 0xC0|3 = C3 and 0x80|0x36 = B6. Reserving twice the size covers the worst case.
std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string decodeName(std::string_view bytes) {
    if (text::isValidUtf8(bytes)) return std::string(bytes);
    if (text::isValidGbk(bytes)) return text::gbkToUtf8(bytes);
    return text::replaceInvalidUtf8(bytes);
}

std::string decodeTextFile(std::string_view bytes) {
    // The mark is dropped before decoding, so a marked UTF-8 file is never tried as GBK.
    if (bytes.starts_with("\xEF\xBB\xBF")) return text::replaceInvalidUtf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) {
        return utf16FileText(bytes.substr(2), text::ByteOrder::LittleEndian);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return utf16FileText(bytes.substr(2), text::ByteOrder::BigEndian);
    }
    return decodeName(bytes);
}

std::string decodeLatin1TagText(std::string_view bytes) {
    if (isGb2312Pairs(bytes)) return text::gbkToUtf8(bytes);
    return latin1ToUtf8(bytes);
}

std::string decodeInfoTagText(std::string_view bytes) {
    if (text::isValidUtf8(bytes)) return std::string(bytes);
    return decodeLatin1TagText(bytes);
}

}  // namespace vellora::library

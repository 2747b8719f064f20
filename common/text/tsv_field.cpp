#include "common/text/tsv_field.h"

#include <algorithm>

#include "common/text/gbk_codec.h"

namespace vellora::text {

std::string gbkToTsvField(std::string_view gbk) {
    // Addresses and numbers are ASCII, which reads the same in both encodings.
    bool ascii = std::all_of(gbk.begin(), gbk.end(), [](char c) { return (c & 0x80) == 0; });
    std::string utf8 = ascii ? std::string(gbk) : gbkToUtf8(gbk);
    for (char& c : utf8) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return utf8;
}

}  // namespace vellora::text

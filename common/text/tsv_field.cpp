#include "common/text/tsv_field.h"

#include "common/text/gbk_codec.h"

namespace vellora::text {

std::string gbkToTsvField(std::string_view gbk) {
    std::string utf8 = gbkToUtf8(gbk);
    for (char& c : utf8) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return utf8;
}

}  // namespace vellora::text

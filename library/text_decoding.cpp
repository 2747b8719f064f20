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

}  // namespace

std::string decodeName(std::string_view bytes) {
    if (text::isValidUtf8(bytes)) return std::string(bytes);
    if (text::isValidGbk(bytes)) return text::gbkToUtf8(bytes);
    return text::replaceInvalidUtf8(bytes);
}

std::string decodeTextFile(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return text::replaceInvalidUtf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) {
        return utf16FileText(bytes.substr(2), text::ByteOrder::LittleEndian);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return utf16FileText(bytes.substr(2), text::ByteOrder::BigEndian);
    }
    return decodeName(bytes);
}

}  // namespace vellora::library

#include "server/log_field.h"

#include "common/text/gbk_text.h"
#include "common/text/tsv_field.h"

namespace vellora::server {
namespace {

// Whether the byte starts a UTF-8 character (is not a continuation byte).
bool startsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

}  // namespace

std::string logField(std::string_view gbk) {
    // Every GBK character is one or two bytes, so the first kLogFieldCharacters
    // + 1 characters lie within twice as many bytes: only that much is
    // converted, however long the field.
    size_t end = 0;
    for (size_t characters = 0; end < gbk.size() && characters <= kLogFieldCharacters;
         ++characters) {
        bool pair = text::isLeadByte(static_cast<unsigned char>(gbk[end])) && end + 1 < gbk.size();
        end += pair ? 2 : 1;
    }
    std::string utf8 = text::gbkToTsvField(gbk.substr(0, end));
    // Cut after the kLogFieldCharacters-th character of the UTF-8 text, which
    // is what a reader counts (a malformed GBK byte may have become U+FFFD).
    size_t characters = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (!startsCharacter(utf8[i])) continue;
        if (characters++ == kLogFieldCharacters) {
            utf8.resize(i);
            return utf8 + "\u2026(" + std::to_string(gbk.size()) + " bytes)";
        }
    }
    if (end < gbk.size()) {  // not reached: the prefix holds more characters than the cut
        return utf8 + "\u2026(" + std::to_string(gbk.size()) + " bytes)";
    }
    return utf8;
}

}  // namespace vellora::server

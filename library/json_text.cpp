#include "library/json_text.h"

#include <cstdint>

#include "common/text/utf8.h"

namespace vellora::library {
namespace {

void appendUnitEscape(std::string& out, char32_t unit) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
}

}  // namespace

void appendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    while (!utf8.empty()) {
        // A byte of no character stands for one U+FFFD.
        text::Utf8Character character =
            text::decodeUtf8Character(utf8).value_or(text::Utf8Character{0xFFFD, 1});
        char32_t c = character.codePoint;
        utf8.remove_prefix(character.length);
        switch (c) {
            case '/':
                out += "\\/";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '"':
            case '\\':
            case ',':
            case '%':
                appendUnitEscape(out, c);
                continue;
            default:
                break;
        }
        // DEL (0x7F) is ASCII but is escaped like the controls below 0x20.
        if (c < 0x20 || c == 0x7F) {
            appendUnitEscape(out, c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            appendUnitEscape(out, c);
        } else {
            // U+1F600 leaves 0xF600 here, giving the high unit 0xD800 + 0x3D = 0xD83D and the low
            // unit 0xDC00 + 0x200 = 0xDE00.
            c -= 0x10000;
            appendUnitEscape(out, 0xD800 + (c >> 10));
            appendUnitEscape(out, 0xDC00 + (c & 0x3FF));
        }
    }
    out += '"';
}

}  // namespace vellora::library

#include "library/json_text.h"

#include <cstdint>

#include "library/text_decoding.h"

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
        char32_t c = 0;
        size_t length = decodeUtf8Character(utf8, c);
        if (length == 0) {
            c = 0xFFFD;
            length = 1;
        }
        utf8.remove_prefix(length);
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
        if (c < 0x20 || c == 0x7F) {
            appendUnitEscape(out, c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            appendUnitEscape(out, c);
        } else {
            c -= 0x10000;
            appendUnitEscape(out, 0xD800 + (c >> 10));
            appendUnitEscape(out, 0xDC00 + (c & 0x3FF));
        }
    }
    out += '"';
}

}  // namespace vellora::library

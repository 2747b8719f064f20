// Any bytes unescape without a crash, and to the same text as a plain
// step-by-step model of the rule (CR LF and apostrophes set aside, the
// string literal read, unescape, the round trips undone) that the
// one-pass paths of the implementation must agree with. The UTF-16 entry
// point agrees with the GBK one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/search/unescape_text.h"
#include "common/text/gbk_codec.h"

namespace {

using vellora::text::gbkToUtf16;
using vellora::text::utf16ToGbk;

// Replaces occurrences from left to right and resumes after the inserted text, so a replacement
// that contains `what` is not replaced again.
std::u16string replaced(std::u16string text, std::u16string_view what, std::u16string_view with) {
    for (size_t at = 0; (at = text.find(what, at)) != std::u16string::npos; at += with.size()) {
        text.replace(at, what.size(), with);
    }
    return text;
}

int hex(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The value of `count` hexadecimal digits at `at`, or -1.
int hexAt(std::u16string_view text, size_t at, size_t count) {
    // Digits that would run past the end count as missing, so a short tail such as "%4" stays as
    // it is.
    if (at + count > text.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (hex(text[i]) < 0) return -1;
        value = value * 16 + hex(text[i]);
    }
    return value;
}

// Line and paragraph separators end a literal the same way newlines do.
bool terminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// Reads `body` as the inside of a single-quoted literal into `out`. It returns false on a bare
// apostrophe, on a line terminator, or on a backslash that is last or comes before a terminator.
bool readLiteral(std::u16string_view body, std::u16string& out) {
    for (size_t i = 0; i < body.size(); ++i) {
        char16_t c = body[i];
        if (c == u'\'' || terminator(c)) return false;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i == body.size() || terminator(body[i])) return false;
        c = body[i];
        std::u16string_view singles = u"btnvfr";
        std::u16string_view values = u"\b\t\n\v\f\r";
        if (singles.find(c) != std::u16string_view::npos) {
            out += values[singles.find(c)];
        } else if (c == u'x' && hexAt(body, i + 1, 2) >= 0) {
            out += static_cast<char16_t>(hexAt(body, i + 1, 2));
            i += 2;
        } else if (c >= u'0' && c <= u'7') {
            int value = c - u'0';
            // Octal escapes stay within three digits: a leading 0 to 3 allows two more digits (377
            // is 255), and 4 to 7 allows one more (77 is 63).
            size_t most = c <= u'3' ? 2 : 1;
            for (size_t n = 0;
                 n < most && i + 1 < body.size() && body[i + 1] >= u'0' && body[i + 1] <= u'7';
                 ++n) {
                value = value * 8 + (body[++i] - u'0');
            }
            out += static_cast<char16_t>(value);
        } else {
            // Any other escaped unit stands for itself, so a backslash followed by q gives q.
            out += c;
        }
    }
    return true;
}

// The %u form with four digits is tried before the two-digit form, and any other percent sign is
// copied as it is.
std::u16string unescaped(std::u16string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'u' &&
            hexAt(text, i + 2, 4) >= 0) {
            out += static_cast<char16_t>(hexAt(text, i + 2, 4));
            // Adding 5 lands on the last hex digit, and the loop's increment moves past it.
            i += 5;
        } else if (text[i] == u'%' && hexAt(text, i + 1, 2) >= 0) {
            out += static_cast<char16_t>(hexAt(text, i + 1, 2));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string model(std::string_view input) {
    // CR LF pairs become a marker so that the literal reader, which rejects line terminators, does
    // not fail on them; the pairs are put back at the end.
    std::u16string text = replaced(gbkToUtf16(input), u"\r\n", u"{$}");
    // After the pairs are replaced, a leading CR can only be a lone one, and it is dropped.
    if (!text.empty() && text[0] == u'\r') text.erase(0, 1);
    // A backslash before u becomes %u for the percent pass, and apostrophes become U+2019 so they
    // no longer end the literal.
    text = replaced(replaced(text, u"\\u", u"%u"), u"'", u"\u2019");
    std::u16string literal;
    // A rejected literal returns the input unchanged.
    if (!readLiteral(text, literal)) return std::string(input);
    std::u16string result =
        replaced(replaced(unescaped(literal), u"\u2019", u"'"), u"{$}", u"\r\n");
    // The result is cut at its first NUL, and an empty result also falls back to the input.
    result = result.substr(0, result.find(u'\0'));
    return result.empty() ? std::string(input) : utf16ToGbk(result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string output = vellora::search::unescapeText(input);
    // Texts that survive a trip through UTF-16 unchanged: valid GBK.
    std::u16string units = gbkToUtf16(input);
    if (utf16ToGbk(units) != input) return 0;
    if (output != model(input)) std::abort();
    // Given the same units, the UTF-16 entry point must produce the same GBK bytes.
    if (vellora::search::unescapeUtf16(units) != output) std::abort();
    return 0;
}

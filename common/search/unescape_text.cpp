#include "common/search/unescape_text.h"

#include <algorithm>
#include <array>

#include "common/text/gbk_utf16.h"
#include "common/text/hex_digit.h"

namespace vellora::search {
namespace {

using text::appendGbk;
using text::appendUtf16;
using text::toGbk;
using text::writeGbkUnit;

constexpr char16_t kRightSingleQuote = u'\u2019';  // GBK A1 AF
constexpr std::u16string_view kLineBreakMarker = u"{$}";

// The value of `count` hexadecimal digits at `at`, or -1.
int hexNumber(std::u16string_view text, size_t at, size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        int digit = text::hexDigitValue(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool isOctal(char16_t c) {
    return c >= u'0' && c <= u'7';
}

bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

// The common shapes of a reply field, resolved in one pass and appended to
// `out` as GBK: plain characters, "\uXXXX", the escapes \/ \" \\ \b \f \n
// \r \t \v, "%uXXXX", "%XX" and a "%" that stays. For these the result
// equals that of the full way (prepare, read the literal, unescape, restore,
// convert). False, with `out` as it was, for anything else, which takes the
// full way: line breaks, quote marks, "{", a zero, other escapes, a
// backslash where an escape could make a hexadecimal digit that a "%" or
// "\u" reads, results that restore() would change, and surrogates. `units`
// receives the number of UTF-16 units of the result.
bool resolveCommon(std::u16string_view in, std::string& out, size_t& units) {
    size_t at = out.size();
    // Every unit of the result comes from at least one of the field and
    // takes at most two bytes.
    out.resize(at + in.size() * 2);
    char* w = out.data() + at;
    units = 0;
    auto emit = [&](int unit) {
        if (unit <= 0 || unit == u'{' || unit == kRightSingleQuote) return false;
        ++units;
        if (unit < 0x80) {
            *w++ = static_cast<char>(unit);
            return true;
        }
        int bytes = writeGbkUnit(static_cast<char16_t>(unit), w);
        w += bytes;
        return bytes >= 0;
    };
    // ASCII characters that stand for themselves, copied in a tight loop:
    // most of a field is made of them.
    static constexpr auto kPlain = [] {
        std::array<bool, 128> plain{};
        for (size_t c = 1; c < 128; ++c) plain[c] = true;
        for (char c : {'\\', '%', '\r', '\n', '\'', '{'}) plain[static_cast<size_t>(c)] = false;
        return plain;
    }();
    bool common = true;
    for (size_t i = 0; common && i < in.size(); ++i) {
        size_t run = i;
        while (run < in.size() && in[run] < 128 && kPlain[in[run]])
            *w++ = static_cast<char>(in[run++]);
        units += run - i;
        i = run;
        if (i == in.size()) break;
        char16_t c = in[i];
        switch (c) {
            case u'\\': {
                char16_t next = i + 1 < in.size() ? in[i + 1] : u'\0';
                if (next == u'u') {
                    common = emit(hexNumber(in, i + 2, 4));
                    i += 5;
                    break;
                }
                switch (next) {
                    case u'/':
                    case u'"':
                        common = emit(next);
                        break;
                    case u'b':
                        common = emit(u'\b');
                        break;
                    case u't':
                        common = emit(u'\t');
                        break;
                    case u'n':
                        common = emit(u'\n');
                        break;
                    case u'v':
                        common = emit(u'\v');
                        break;
                    case u'f':
                        common = emit(u'\f');
                        break;
                    case u'r':
                        common = emit(u'\r');
                        break;
                    case u'\\':
                        // "\\u" reads as "\" then "%u", which the full way handles.
                        common = !(i + 2 < in.size() && in[i + 2] == u'u') && emit(next);
                        break;
                    default:
                        common = false;
                }
                ++i;
                break;
            }
            case u'%': {
                for (size_t k = i + 1; k < in.size() && k <= i + 5; ++k) {
                    if (in[k] == u'\\') common = false;
                }
                int value = i + 1 < in.size() && in[i + 1] == u'u' ? hexNumber(in, i + 2, 4) : -1;
                if (value >= 0) {
                    common = common && emit(value);
                    i += 5;
                } else if ((value = hexNumber(in, i + 1, 2)) >= 0) {
                    common = common && emit(value);
                    i += 2;
                } else {
                    common = common && emit(c);
                }
                break;
            }
            case u'\r':
            case u'\n':
            case u'\u2028':
            case u'\u2029':
            case u'\'':
            case u'{':
            case u'\0':
            case kRightSingleQuote:
                common = false;
                break;
            default:
                common = emit(c);
        }
    }
    out.resize(common ? static_cast<size_t>(w - out.data()) : at);
    return common;
}

// Writes the field as it goes into the literal to `out`, which has room for
// twice its units, and returns the count: CR LF as "{$}", a CR that then
// begins the text dropped, "\u" as "%u" and apostrophes as right single
// quotation marks, so that neither a line break nor an apostrophe ends the
// literal and unescape reads the "\u" escapes.
size_t prepare(std::u16string_view in, char16_t* out) {
    char16_t* w = out;
    size_t i = 0;
    if (!in.empty() && in[0] == u'\r' && !(in.size() > 1 && in[1] == u'\n')) i = 1;
    for (; i < in.size(); ++i) {
        char16_t c = in[i];
        bool pairs = i + 1 < in.size();
        if (c == u'\r' && pairs && in[i + 1] == u'\n') {
            w = std::copy(kLineBreakMarker.begin(), kLineBreakMarker.end(), w);
            ++i;
        } else if (c == u'\\' && pairs && in[i + 1] == u'u') {
            *w++ = u'%';
            *w++ = u'u';
            ++i;
        } else {
            *w++ = c == u'\'' ? kRightSingleQuote : c;
        }
    }
    return static_cast<size_t>(w - out);
}

// Reads text[0, size) as the body of a single-quoted ECMAScript string
// literal, with the octal escapes that browsers accept, in place (no escape
// is shorter than what it stands for); updates `size`. False when it is
// none: an unescaped quote or line terminator, or a backslash at the very
// end (it would escape the closing quote).
bool readLiteralBody(char16_t* text, size_t& size) {
    std::u16string_view body(text, size);
    char16_t* w = text;
    for (size_t i = 0; i < body.size(); ++i) {
        char16_t c = body[i];
        if (c == u'\'' || isLineTerminator(c)) return false;
        if (c != u'\\') {
            *w++ = c;
            continue;
        }
        if (++i == body.size()) return false;
        c = body[i];
        switch (c) {
            case u'b':
                *w++ = u'\b';
                break;
            case u't':
                *w++ = u'\t';
                break;
            case u'n':
                *w++ = u'\n';
                break;
            case u'v':
                *w++ = u'\v';
                break;
            case u'f':
                *w++ = u'\f';
                break;
            case u'r':
                *w++ = u'\r';
                break;
            case u'x': {
                int value = hexNumber(body, i + 1, 2);
                if (value < 0) {
                    *w++ = c;
                } else {
                    *w++ = static_cast<char16_t>(value);
                    i += 2;
                }
                break;
            }
            default:
                if (isLineTerminator(c)) return false;
                if (isOctal(c)) {
                    // Up to three digits when the first is 0-3 (at most \377),
                    // up to two otherwise.
                    int value = c - u'0';
                    size_t digits = c <= u'3' ? 3 : 2;
                    for (size_t n = 1; n < digits && i + 1 < body.size() && isOctal(body[i + 1]);
                         ++n) {
                        value = value * 8 + (body[++i] - u'0');
                    }
                    *w++ = static_cast<char16_t>(value);
                } else {
                    *w++ = c;  // quotes, backslash, and any other character
                }
        }
    }
    size = static_cast<size_t>(w - text);
    return true;
}

// ECMAScript's unescape, in place: "%uXXXX" is that code unit, "%XX" that
// character, any other "%" stays. Returns the new size.
size_t unescapePercent(char16_t* text, size_t size) {
    std::u16string_view in(text, size);
    char16_t* w = text;
    for (size_t i = 0; i < in.size(); ++i) {
        char16_t c = in[i];
        if (c == u'%') {
            int value = i + 1 < in.size() && in[i + 1] == u'u' ? hexNumber(in, i + 2, 4) : -1;
            if (value >= 0) {
                c = static_cast<char16_t>(value);
                i += 5;
            } else if ((value = hexNumber(in, i + 1, 2)) >= 0) {
                c = static_cast<char16_t>(value);
                i += 2;
            }
        }
        *w++ = c;
    }
    return static_cast<size_t>(w - text);
}

// Undoes the round trips of prepare() in place and ends the text at its
// first zero. Returns the new size.
size_t restore(char16_t* text, size_t size) {
    std::u16string_view in(text, size);
    char16_t* w = text;
    for (size_t i = 0; i < in.size() && in[i] != 0; ++i) {
        if (in.substr(i, kLineBreakMarker.size()) == kLineBreakMarker) {
            *w++ = u'\r';
            *w++ = u'\n';
            i += kLineBreakMarker.size() - 1;
        } else {
            *w++ = in[i] == kRightSingleQuote ? u'\'' : in[i];
        }
    }
    return static_cast<size_t>(w - text);
}

// Resolves a field; the GBK result is in the thread's scratch text that
// this returns, or nothing when the field is no literal body or resolves to
// nothing. A search resolves five fields per song: the scratch buffers keep
// their capacity from one call to the next, and each result is copied out
// once, at its exact size.
const std::string* resolveField(std::u16string_view field) {
    thread_local std::string result;
    thread_local std::u16string buffer;
    result.clear();
    size_t units = 0;
    if (resolveCommon(field, result, units)) return units > 0 ? &result : nullptr;
    if (buffer.size() < field.size() * 2) buffer.resize(field.size() * 2);
    char16_t* text = buffer.data();
    size_t size = prepare(field, text);
    if (!readLiteralBody(text, size)) return nullptr;
    size = restore(text, unescapePercent(text, size));
    if (size == 0) return nullptr;
    appendGbk(std::u16string_view(text, size), result);
    return &result;
}

}  // namespace

std::string unescapeText(std::string_view text) {
    // Nothing to resolve (GBK bytes, so any backslash byte or a byte of the
    // right single quotation mark A1 AF takes the full way): unchanged.
    if (text.find_first_of(std::string_view("\\%\r\n'{\0\xAF", 8)) == std::string_view::npos) {
        return std::string(text);
    }
    thread_local std::u16string units;
    units.clear();
    appendUtf16(text, units);
    const std::string* resolved = resolveField(units);
    return resolved ? *resolved : std::string(text);
}

std::string unescapeUtf16(std::u16string_view field) {
    const std::string* resolved = resolveField(field);
    return resolved ? *resolved : toGbk(field);
}

}  // namespace vellora::search

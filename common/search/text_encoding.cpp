#include "common/search/text_encoding.h"

#include "common/search/gbk_utf16.h"
#include "common/text/gbk_codec.h"
#include "common/text/gbk_text.h"

namespace vellora::search {
namespace {

constexpr char16_t kRightSingleQuote = u'\u2019';  // GBK A1 AF
constexpr std::u16string_view kLineBreakMarker = u"{$}";

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The value of `count` hexadecimal digits at `at`, or -1.
int hexNumber(std::u16string_view text, size_t at, size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        int digit = hexValue(text[i]);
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

// The text as it goes into the literal: CR LF as "{$}", a CR that then
// begins the text dropped, "\u" as "%u" and apostrophes as right single
// quotation marks, so that neither a line break nor an apostrophe ends the
// literal and unescape reads the "\u" escapes.
void prepare(std::u16string_view in, std::u16string& out) {
    out.clear();
    size_t i = 0;
    if (!in.empty() && in[0] == u'\r' && !(in.size() > 1 && in[1] == u'\n')) i = 1;
    for (; i < in.size(); ++i) {
        char16_t c = in[i];
        bool pairs = i + 1 < in.size();
        if (c == u'\r' && pairs && in[i + 1] == u'\n') {
            out += kLineBreakMarker;
            ++i;
        } else if (c == u'\\' && pairs && in[i + 1] == u'u') {
            out += u"%u";
            ++i;
        } else {
            out += c == u'\'' ? kRightSingleQuote : c;
        }
    }
}

// Reads `body` as the body of a single-quoted ECMAScript string literal,
// with the octal escapes that browsers accept. False when it is none: an
// unescaped quote or line terminator, or a backslash at the very end (it
// would escape the closing quote).
bool readLiteralBody(std::u16string_view body, std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < body.size(); ++i) {
        char16_t c = body[i];
        if (c == u'\'' || isLineTerminator(c)) return false;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i == body.size()) return false;
        c = body[i];
        switch (c) {
            case u'b':
                out += u'\b';
                break;
            case u't':
                out += u'\t';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'v':
                out += u'\v';
                break;
            case u'f':
                out += u'\f';
                break;
            case u'r':
                out += u'\r';
                break;
            case u'x': {
                int value = hexNumber(body, i + 1, 2);
                if (value < 0) {
                    out += c;
                } else {
                    out += static_cast<char16_t>(value);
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
                    out += static_cast<char16_t>(value);
                } else {
                    out += c;  // quotes, backslash, and any other character
                }
        }
    }
    return true;
}

// ECMAScript's unescape: "%uXXXX" is that code unit, "%XX" that character,
// any other "%" stays.
void unescapePercent(std::u16string_view in, std::u16string& out) {
    out.clear();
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
        out += c;
    }
}

// Undoes the round trips of prepare() and ends the text at its first zero.
void restore(std::u16string_view in, std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < in.size() && in[i] != 0; ++i) {
        if (in.substr(i, kLineBreakMarker.size()) == kLineBreakMarker) {
            out += u"\r\n";
            i += kLineBreakMarker.size() - 1;
        } else {
            out += in[i] == kRightSingleQuote ? u'\'' : in[i];
        }
    }
}

// Replaces occurrences of `pair.find` in `text`, from byte index `from` on.
std::string replacePair(std::string_view text, const Replacement& pair,
                        const ReplaceOptions& options) {
    if (pair.find.empty()) return std::string(text);
    size_t from = options.start > 1 ? static_cast<size_t>(options.start - 1) : 0;
    size_t pos = 0;
    while (pos < from && pos < text.size()) {
        pos += text::isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2
                                                                                                : 1;
    }
    std::string out(text.substr(0, pos));
    for (int left = options.count; left != 0; --left) {
        // findText on the rest: each search walks only up to its own match.
        int at = text::findText(text.substr(pos), pair.find, 1, !options.caseSensitive);
        if (at == 0) break;
        size_t hit = pos + static_cast<size_t>(at - 1);
        out.append(text.substr(pos, hit - pos)).append(pair.with);
        pos = hit + pair.find.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::u16string decodeUtf16le(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0) break;
        units += unit;
    }
    return units;
}

}  // namespace

std::string urlEncode(std::string_view text, bool keepSafe, bool toUtf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string utf8 = toUtf8 ? text::gbkToUtf8(text) : std::string();
    std::string_view bytes = toUtf8 ? std::string_view(utf8) : text;
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        bool safe = (b >= 0x2C && b <= 0x39) || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (keepSafe && safe) {
            out += ch;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string toUnicode(std::string_view text, CodePage codePage) {
    std::string_view untilZero = text::untilNul(text);
    std::u16string units =
        codePage == CodePage::Gbk ? toUtf16(untilZero) : text::utf8ToUtf16(untilZero);
    std::string bytes;
    bytes.reserve(units.size() * 2 + 2);
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    bytes.append(2, '\0');
    return bytes;
}

std::string fromUnicode(std::string_view utf16le, CodePage codePage) {
    std::u16string units = decodeUtf16le(utf16le);
    return codePage == CodePage::Gbk ? toGbk(units) : text::utf16ToUtf8(units);
}

std::string replaceMany(std::string_view text, std::initializer_list<Replacement> pairs,
                        const ReplaceOptions& options) {
    std::string current(text);
    for (const Replacement& pair : pairs) current = replacePair(current, pair, options);
    return current;
}

std::string unescapeText(std::string_view text) {
    // A search unescapes five fields per song: the scratch buffers keep
    // their capacity from one call to the next.
    thread_local std::u16string units, prepared, literal, unescaped;
    units.clear();
    appendUtf16(text, units);
    prepare(units, prepared);
    if (!readLiteralBody(prepared, literal)) return std::string(text);
    unescapePercent(literal, unescaped);
    restore(unescaped, units);
    if (units.empty()) return std::string(text);
    return toGbk(units);
}

std::string unicodeBytesToText(std::string_view bytes) {
    if (bytes.substr(0, 2) == "\xFF\xFE") bytes.remove_prefix(2);
    return fromUnicode(bytes, CodePage::Gbk);
}

}  // namespace vellora::search

/*
 * Shapes text for the search service. Form values are percent-encoded over a small set of safe
 * bytes, and code-page text is laid out as zero-terminated UTF-16LE bytes and read back using the
 * text layer's converters. replaceMany chains replacePair over its pairs, and each pass steps
 * through GBK text whole characters at a time.
 */
#include "common/search/form_encoding.h"

#include <algorithm>

#include "common/text/gbk_codec.h"
#include "common/text/gbk_text.h"
#include "common/text/gbk_utf16.h"
#include "common/text/utf16_bytes.h"

namespace vellora::search {
namespace {

// Replaces occurrences of `pair.find` in `text`, from byte index `from` on.
std::string replacePair(std::string_view text, const Replacement& pair,
                        const ReplaceOptions& options) {
    if (pair.find.empty()) return std::string(text);
    // `start` is 1-based: start 5 gives byte index 4, and 0 or less gives 0.
    size_t from = options.start > 1 ? static_cast<size_t>(options.start - 1) : 0;
    size_t pos = 0;
    // The walk moves by whole characters, so a `from` that falls inside a two-byte character lands
    // after it. With a lead byte at index 3 and from 4, pos becomes 5. A lead byte that is the
    // last byte counts as one.
    while (pos < from && pos < text.size()) {
        bool twoBytes =
            text::isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size();
        pos += twoBytes ? 2 : 1;
    }
    std::string out(text.substr(0, pos));
    // A negative count never reaches 0 when decremented, so the loop runs until no match is left;
    // a count of 0 replaces nothing.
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

}  // namespace

std::string urlEncode(std::string_view text, bool keepSafe, bool toUtf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string utf8 = toUtf8 ? text::gbkToUtf8(text) : std::string();
    std::string_view bytes = toUtf8 ? std::string_view(utf8) : text;
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        // 0x2C to 0x39 covers "," "-" "." "/" and the digits.
        bool safe = (b >= 0x2C && b <= 0x39) || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (keepSafe && safe) {
            out += ch;
        } else {
            out += '%';
            // The high nibble comes first: space 0x20 gives "%20", and byte 0xC4 gives "%C4".
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string toUnicode(std::string_view text, CodePage codePage) {
    std::string_view untilZero = text::untilNul(text);
    std::u16string units =
        codePage == CodePage::Gbk ? text::toUtf16(untilZero) : text::utf8ToUtf16(untilZero);
    std::string bytes;
    bytes.reserve(units.size() * 2 + 2);
    for (char16_t unit : units) {
        // The low byte comes first (little-endian): the unit 0x4E2D is written as 2D 4E.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    // Two zero bytes make the one terminating zero code unit.
    bytes.append(2, '\0');
    return bytes;
}

std::string fromUnicode(std::string_view utf16le, CodePage codePage) {
    std::u16string units = text::decodeUtf16(utf16le, text::ByteOrder::LittleEndian);
    // find() returns npos when there is no zero, and min then keeps every unit.
    units.resize(std::min(units.size(), units.find(u'\0')));
    return codePage == CodePage::Gbk ? text::toGbk(units) : text::utf16ToUtf8(units);
}

std::string replaceMany(std::string_view text, std::initializer_list<Replacement> pairs,
                        const ReplaceOptions& options) {
    std::string current(text);
    for (const Replacement& pair : pairs) current = replacePair(current, pair, options);
    return current;
}

std::string unicodeBytesToText(std::string_view bytes) {
    // Only the little-endian mark FF FE is skipped; a leading FE FF is decoded as text.
    if (bytes.substr(0, 2) == "\xFF\xFE") bytes.remove_prefix(2);
    return fromUnicode(bytes, CodePage::Gbk);
}

}  // namespace vellora::search

/*
 * Decodes one UTF-8 character from its lead byte. Validation and repair are built on that decoder,
 * walking the text one character, or one bad byte, at a time.
 */
#include "common/text/utf8.h"

namespace vellora::text {

// The text must not be empty, as byte 0 is read unchecked.
std::optional<Utf8Character> decodeUtf8Character(std::string_view s) noexcept {
    auto byte = [&](size_t i) -> char32_t { return static_cast<unsigned char>(s[i]); };
    char32_t b0 = byte(0);
    size_t length;
    char32_t minimum;
    char32_t codePoint;
    if (b0 < 0x80) {
        return Utf8Character{b0, 1};
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = b0 & 0x07;
    } else {
        return std::nullopt;
    }
    // A sequence cut short by the end of the text is no character.
    if (s.size() < length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        codePoint = codePoint << 6 | (byte(i) & 0x3F);
    }
    // minimum rejects overlong three- and four-byte forms. E0 80 80 decodes to 0, below 0x800, and
    // F4 90 80 80 lies past U+10FFFF.
    if (codePoint < minimum || codePoint > 0x10FFFF) return std::nullopt;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return std::nullopt;
    return Utf8Character{codePoint, length};
}

bool isValidUtf8(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        std::optional<Utf8Character> character = decodeUtf8Character(bytes);
        if (!character) return false;
        bytes.remove_prefix(character->length);
    }
    return true;
}

std::string replaceInvalidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::optional<Utf8Character> character = decodeUtf8Character(bytes);
        if (character) {
            out.append(bytes.substr(0, character->length));
            bytes.remove_prefix(character->length);
        } else {
            // Skips a single byte per failure. A lone E4 B8 therefore becomes two U+FFFD: E4 lacks
            // its third byte, and B8 cannot lead.
            out += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
        }
    }
    return out;
}

}  // namespace vellora::text

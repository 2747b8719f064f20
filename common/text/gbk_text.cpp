#include "common/text/gbk_text.h"

namespace vellora::text {
namespace {

constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

// Length in bytes of the character that starts at `i`.
size_t charLength(std::string_view text, size_t i) {
    return isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `what` stands at byte `i` of `text`, comparing character by
// character so that folding never touches the second byte of a character.
bool matchesAt(std::string_view text, size_t i, std::string_view what, bool ignoreCase) {
    if (text.size() - i < what.size()) return false;
    if (!ignoreCase) return text.compare(i, what.size(), what) == 0;
    for (size_t k = 0; k < what.size();) {
        size_t len = charLength(what, k);
        if (len == 1) {
            if (foldAscii(text[i + k]) != foldAscii(what[k])) return false;
        } else if (text.compare(i + k, 2, what.substr(k, 2)) != 0) {
            return false;
        }
        k += len;
    }
    return true;
}

// Byte index of the first occurrence of `what` at or after `i`, which must be
// the start of a character; npos when there is none.
size_t findFrom(std::string_view text, std::string_view what, size_t i, bool ignoreCase) {
    for (; i < text.size(); i += charLength(text, i)) {
        if (matchesAt(text, i, what, ignoreCase)) return i;
    }
    return std::string_view::npos;
}

template <typename Change>
std::string mapAsciiLetters(std::string_view text, Change change) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); i += charLength(out, i)) out[i] = change(out[i]);
    return out;
}

}  // namespace

bool isValidGbk(std::string_view bytes) noexcept {
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) continue;
        if (!isLeadByte(b) || i + 1 >= bytes.size()) return false;
        auto trail = static_cast<unsigned char>(bytes[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    }
    return true;
}

std::string_view untilNul(std::string_view bytes) {
    size_t nul = bytes.find('\0');
    return nul == std::string_view::npos ? bytes : bytes.substr(0, nul);
}

int findText(std::string_view text, std::string_view what, int start, bool ignoreCase) {
    if (what.empty()) return 0;
    size_t from = start > 1 ? static_cast<size_t>(start - 1) : 0;
    size_t i = 0;
    while (i < from && i < text.size()) i += charLength(text, i);
    size_t at = findFrom(text, what, i, ignoreCase);
    return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

std::vector<std::string> cutText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) return {std::string(text)};
    size_t begin = 0;
    for (size_t at; (at = findFrom(text, separator, begin, false)) != std::string_view::npos;) {
        pieces.emplace_back(text.substr(begin, at - begin));
        begin = at + separator.size();
    }
    if (begin < text.size()) pieces.emplace_back(text.substr(begin));
    return pieces;
}

std::string trimText(std::string_view text) {
    // Walk the characters from the front so that the byte pair A1 A1 is only
    // taken for a full-width space where it really is one character.
    size_t first = text.size();
    size_t endOfLast = 0;
    for (size_t i = 0; i < text.size();) {
        size_t len = charLength(text, i);
        std::string_view ch = text.substr(i, len);
        if (ch != " " && ch != kFullWidthSpace) {
            if (first == text.size()) first = i;
            endOfLast = i + len;
        }
        i += len;
    }
    if (first == text.size()) return {};
    return std::string(text.substr(first, endOfLast - first));
}

std::string upperAscii(std::string_view text) {
    return mapAsciiLetters(
        text, [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
}

std::string lowerAscii(std::string_view text) {
    return mapAsciiLetters(text, foldAscii);
}

std::string replaceAll(std::string_view text, std::string_view what, std::string_view with,
                       bool ignoreCase) {
    if (what.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t begin = 0;
    for (size_t at; (at = findFrom(text, what, begin, ignoreCase)) != std::string_view::npos;) {
        out.append(text.substr(begin, at - begin)).append(with);
        begin = at + what.size();
    }
    out.append(text.substr(begin));
    return out;
}

}  // namespace vellora::text

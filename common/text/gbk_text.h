// Text rules for GBK byte strings: searching, cutting, trimming and case.
//
// A GBK text is a sequence of characters of one or two bytes; a byte from
// 0x81 to 0xFE opens a two-byte character (0x80 is the single-byte euro
// sign in code page 936). A search never matches starting on the second byte
// of a character, and case changes touch ASCII letters only, never the
// second byte of a two-byte character. Positions count from 1.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::text {

// Whether the byte opens a two-byte character.
inline bool isLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

// Whether the bytes are well-formed GBK: ASCII characters, and lead bytes
// each followed by a second byte from 0x40 to 0xFE other than 0x7F. A lone
// byte 0x80 or 0xFF is refused.
[[nodiscard]] bool isValidGbk(std::string_view bytes) noexcept;

// The text up to (not including) its first zero byte, or the whole of it.
std::string_view untilNul(std::string_view bytes);

// 1-based position of the first occurrence of `what` at or after `start`
// (0 or less means the beginning), or 0 when there is none or `what` is empty.
// `ignoreCase` folds ASCII letters only.
int findText(std::string_view text, std::string_view what, int start = 1, bool ignoreCase = false);

// The pieces between separators, empty pieces included; an empty last piece
// after a final separator is dropped and an empty text gives no pieces.
std::vector<std::string> cutText(std::string_view text, std::string_view separator);

// Removes ordinary spaces and full-width spaces (U+3000) from both ends.
std::string trimText(std::string_view text);

std::string upperAscii(std::string_view text);
std::string lowerAscii(std::string_view text);

// Replaces every occurrence of `what` by `with`, searching as findText does.
std::string replaceAll(std::string_view text, std::string_view what, std::string_view with,
                       bool ignoreCase = false);

}  // namespace vellora::text

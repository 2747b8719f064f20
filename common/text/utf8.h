// Reading UTF-8 bytes character by character, and checking them.
//
// Well-formed UTF-8 here is that of the Unicode standard: no overlong
// forms, no encoded surrogates, nothing past U+10FFFF.
//
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellora::text {

// One character read from the start of a text.
struct Utf8Character {
    char32_t codePoint = 0;
    size_t length = 0;  // bytes it takes
};

// The character at the start of `bytes` (not empty), or nothing when the
// bytes there do not form one.
[[nodiscard]] std::optional<Utf8Character> decodeUtf8Character(std::string_view bytes) noexcept;

[[nodiscard]] bool isValidUtf8(std::string_view bytes) noexcept;

// `bytes` with each byte that belongs to no well-formed character replaced
// by U+FFFD; valid UTF-8 comes back as it is.
std::string replaceInvalidUtf8(std::string_view bytes);

}  // namespace vellora::text

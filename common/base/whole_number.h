// Reading a whole number written in decimal, as command lines and forms
// give them: the whole text must be the number, with no sign other than a
// leading "-", no spaces and no other characters.
//
// Pure function; thread-safe.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace vellora {

// The number written in `text` when it is one from `lowest` to `highest`,
// else nothing.
[[nodiscard]] inline std::optional<long long> parseWholeNumber(std::string_view text,
                                                               long long lowest,
                                                               long long highest) {
    long long value = 0;
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

}  // namespace vellora

// The value of one hexadecimal digit, as percent-escapes, \xXX and \uXXXX
// escapes read them: "0"-"9", "a"-"f" and "A"-"F".
//
// Pure; thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vellora::text {

namespace detail {
// Indexed by an ASCII character; -1 for anything but a digit. A table, as
// the reply unescaping reads several digits per escape on its hot path.
inline constexpr std::array<int8_t, 128> kHexDigitValues = [] {
    std::array<int8_t, 128> values{};
    values.fill(-1);
    for (size_t i = 0; i < 10; ++i) values['0' + i] = static_cast<int8_t>(i);
    for (size_t i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<int8_t>(10 + i);
        values['A' + i] = static_cast<int8_t>(10 + i);
    }
    return values;
}();
}  // namespace detail

// The digit's value from 0 to 15, or -1 when `c` is no hexadecimal digit.
// Takes a char, char16_t or char32_t; a char above 0x7F (negative when char
// is signed) is no digit.
template <typename Char>
[[nodiscard]] constexpr int hexDigitValue(Char c) noexcept {
    auto code = static_cast<std::make_unsigned_t<Char>>(c);
    return code < 128 ? detail::kHexDigitValues[code] : -1;
}

}  // namespace vellora::text

// Reading UTF-16 text that arrives as bytes (lyrics files, UTF-16LE byte
// strings): the bytes, two to a code unit, in the order given.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vellora::text {

enum class ByteOrder { LittleEndian, BigEndian };

// The code units of `bytes`, two bytes each; a trailing odd byte is
// ignored. Zero units and lone surrogates are kept as they are.
std::u16string decodeUtf16(std::string_view bytes, ByteOrder order);

}  // namespace vellora::text

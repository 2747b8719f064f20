// Turning bytes from outside (file names, lyrics files) into the UTF-8 that
// the library works in.
//
// Music folders copied from Windows machines often carry GBK file names and
// GBK lyrics, so a text that is not valid UTF-8 is read as GBK when it is
// valid GBK; anything else keeps its valid parts and shows U+FFFD for the
// rest. The results are always valid UTF-8.
//
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::library {

// Decodes the UTF-8 character at the start of `bytes` (not empty) into
// `codePoint`; returns its length in bytes, or 0 when the bytes there are not
// one (overlong forms, surrogates and values past U+10FFFF included).
size_t decodeUtf8Character(std::string_view bytes, char32_t& codePoint);

bool isValidUtf8(std::string_view bytes);

// A file or folder name: UTF-8 as it is, else GBK, else UTF-8 with U+FFFD.
std::string decodeName(std::string_view bytes);

// The text of a lyrics file: a UTF-8 or UTF-16 byte-order mark decides;
// without one, UTF-8 when valid, else GBK, else UTF-8 with U+FFFD.
std::string decodeTextFile(std::string_view bytes);

}  // namespace vellora::library

// Turning bytes from outside (file names, lyrics files) into the UTF-8 that
// the library works in: the library's choice of encoding, on the text layer
// (common/text) for the conversions.
//
// Music folders copied from Windows machines often carry GBK file names and
// GBK lyrics, so a text that is not valid UTF-8 is read as GBK when it is
// valid GBK; anything else keeps its valid parts and shows U+FFFD for the
// rest. The results are always valid UTF-8.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vellora::library {

// A file or folder name: UTF-8 as it is, else GBK, else UTF-8 with U+FFFD.
std::string decodeName(std::string_view bytes);

// The text of a lyrics file: a UTF-8 or UTF-16 byte-order mark decides;
// without one, UTF-8 when valid, else GBK, else UTF-8 with U+FFFD.
std::string decodeTextFile(std::string_view bytes);

}  // namespace vellora::library

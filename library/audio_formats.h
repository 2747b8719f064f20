// The audio file types the library indexes, by file name extension.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vellora::library {

// The lower-case extension of a file name without its dot ("mp3"), or the
// empty text when the name has none. A leading dot alone (".mp3") is no
// extension: such names are hidden files.
std::string lowerExtension(std::string_view fileName);

// The MIME type to serve a file with this lower-case extension, or the empty
// text when the library does not index such files.
std::string_view audioContentType(std::string_view lowerExtension);

}  // namespace vellora::library

// The identifier under which the service serves a song: 16 lower-case
// hexadecimal digits derived from the song's path inside the library.
//
// The same file keeps the same identifier across rescans and restarts, so an
// address already queued on the jukebox stays playable; the identifier says
// nothing about where the file lies.
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellora::library {

// `attempt` 0 is the identifier; later attempts give other identifiers for
// the rare path whose first one is taken already.
std::string songIdFor(std::string_view relativePath, uint32_t attempt = 0);

}  // namespace vellora::library

// The ports the jukebox listens on unless told otherwise.
#pragma once

namespace vellora::net {

// TCP port of the jukebox server, where clients send requests and hear
// what plays.
inline constexpr int kServerPort = 8081;
// HTTP port of the music library: song search, the songs themselves.
inline constexpr int kLibraryPort = 8082;

}  // namespace vellora::net

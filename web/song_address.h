// The library's songs as the queue knows them: by the address a row holds.
// A row asked for from the library (by a web guest, or a client that found
// the song in the library's search) holds the song's address, which names
// its identifier; the page learns the song's length from it.
//
// Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "library/song_index.h"

namespace vellora::web {

// The address at which the jukebox's own player fetches `song` from the
// library on `port` of this machine.
std::string localSongAddress(const library::Song& song, int port);

// The length in seconds of the library song that `address` names, when the
// index holds it and knows its length.
std::optional<double> songDuration(const library::SongIndex* index, std::string_view address);

// Where the cover of the library song that `address` names is served
// ("/music/pic/<id>.<ext>"), when it has one.
std::optional<std::string> songCover(const library::SongIndex* index, std::string_view address);
// The same for a song of the index.
std::optional<std::string> songCover(const library::Song& song);

}  // namespace vellora::web

/*
 * Maps a queue row's address back to the library song it names and derives the page's length and
 * cover path from it. localSongAddress builds the address the player fetches on this machine.
 */
#include "web/song_address.h"

#include "library/search_reply.h"

namespace vellora::web {
namespace {

constexpr size_t kSongIdLength = 16;

// The library song that `address` names, or null.
const library::Song* songAt(const library::SongIndex* index, std::string_view address) {
    // The 16-character id follows the prefix wherever it occurs; a shorter tail is passed as it
    // is.
    size_t at = address.find(library::kSongPathPrefix);
    if (!index || at == std::string_view::npos) return nullptr;
    return index->find(address.substr(at + library::kSongPathPrefix.size(), kSongIdLength));
}

}  // namespace

std::string localSongAddress(const library::Song& song, int port) {
    return library::songAddress("127.0.0.1:" + std::to_string(port), song);
}

std::optional<double> songDuration(const library::SongIndex* index, std::string_view address) {
    const library::Song* song = songAt(index, address);
    // A length of 0 counts as unknown; 215000 ms gives 215.0 s.
    if (!song || song->durationMs == 0) return std::nullopt;
    return song->durationMs / 1000.0;
}

std::optional<std::string> songCover(const library::SongIndex* index, std::string_view address) {
    const library::Song* song = songAt(index, address);
    return song ? songCover(*song) : std::nullopt;
}

std::optional<std::string> songCover(const library::Song& song) {
    std::string extension = library::coverExtension(song);
    // A song without a cover extension has no cover path.
    if (extension.empty()) return std::nullopt;
    return std::string(library::kCoverPathPrefix) + song.id + "." + extension;
}

}  // namespace vellora::web

#include "web/song_address.h"

#include "library/search_reply.h"

namespace vellora::web {
namespace {

constexpr size_t kSongIdLength = 16;

}  // namespace

std::string localSongAddress(const library::Song& song, int port) {
    return library::songAddress("127.0.0.1:" + std::to_string(port), song);
}

std::optional<double> songDuration(const library::SongIndex* index, std::string_view address) {
    size_t at = address.find(library::kSongPathPrefix);
    if (!index || at == std::string_view::npos) return std::nullopt;
    std::string_view id = address.substr(at + library::kSongPathPrefix.size(), kSongIdLength);
    const library::Song* song = index->find(id);
    if (!song || song->durationMs == 0) return std::nullopt;
    return song->durationMs / 1000.0;
}

}  // namespace vellora::web

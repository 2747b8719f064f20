#include "library/song_index.h"

#include <algorithm>
#include <numeric>
#include <tuple>

#include "common/text/gbk_text.h"
#include "library/song_id.h"

namespace vellora::library {
namespace {

std::string_view trimSpaces(std::string_view text) {
    // Ordinary and full-width (U+3000) spaces, as a hand-typed search may carry.
    static constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";
    for (;;) {
        if (text.starts_with(' ')) {
            text.remove_prefix(1);
        } else if (text.starts_with(kFullWidthSpace)) {
            text.remove_prefix(kFullWidthSpace.size());
        } else if (text.ends_with(' ')) {
            text.remove_suffix(1);
        } else if (text.ends_with(kFullWidthSpace)) {
            text.remove_suffix(kFullWidthSpace.size());
        } else {
            return text;
        }
    }
}

}  // namespace

SongIndex::SongIndex(std::vector<Song> songs) {
    // Identifiers first, in path order, so that the rare clash of two paths
    // is settled the same way on every scan.
    std::sort(songs.begin(), songs.end(),
              [](const Song& a, const Song& b) { return a.relativePath < b.relativePath; });
    std::unordered_map<std::string, size_t> taken;
    taken.reserve(songs.size());
    for (size_t i = 0; i < songs.size(); ++i) {
        uint32_t attempt = 0;
        do {
            songs[i].id = songIdFor(songs[i].relativePath, attempt++);
        } while (!taken.emplace(songs[i].id, i).second);
    }

    std::vector<SearchKeys> keys;
    keys.reserve(songs.size());
    for (const Song& song : songs)
        keys.push_back({text::lowerAscii(song.title), text::lowerAscii(song.artist)});
    std::vector<size_t> order(songs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::tie(keys[a].artist, keys[a].title, songs[a].relativePath) <
               std::tie(keys[b].artist, keys[b].title, songs[b].relativePath);
    });

    songs_.reserve(songs.size());
    keys_.reserve(songs.size());
    byId_.reserve(songs.size());
    for (size_t i : order) {
        byId_.emplace(songs[i].id, songs_.size());
        songs_.push_back(std::move(songs[i]));
        keys_.push_back(std::move(keys[i]));
    }
}

SongIndex::Page SongIndex::search(std::string_view input, int page) const {
    std::string needle = text::lowerAscii(trimSpaces(input));
    Page result;
    // Pages before 1 do not exist; the form parser turns them away already.
    const uint64_t first = page < 1 ? UINT64_MAX : static_cast<uint64_t>(page - 1) * kPageSize;
    for (size_t i = 0; i < songs_.size(); ++i) {
        const SearchKeys& keys = keys_[i];
        // Both sides are valid UTF-8, so a byte match always starts and ends
        // on whole characters.
        if (keys.title.find(needle) == std::string::npos &&
            keys.artist.find(needle) == std::string::npos) {
            continue;
        }
        if (result.total >= first && result.songs.size() < kPageSize) {
            result.songs.push_back(&songs_[i]);
        }
        ++result.total;
    }
    return result;
}

const Song* SongIndex::find(std::string_view id) const {
    auto it = byId_.find(std::string(id));
    return it == byId_.end() ? nullptr : &songs_[it->second];
}

}  // namespace vellora::library

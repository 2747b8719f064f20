#include "library/song_index.h"

#include <string.h>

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

    std::vector<std::string> keys;  // artist, title
    keys.reserve(songs.size() * 2);
    for (const Song& song : songs) {
        keys.push_back(text::lowerAscii(song.artist));
        keys.push_back(text::lowerAscii(song.title));
    }
    std::vector<size_t> order(songs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::tie(keys[2 * a], keys[2 * a + 1], songs[a].relativePath) <
               std::tie(keys[2 * b], keys[2 * b + 1], songs[b].relativePath);
    });

    songs_.reserve(songs.size());
    searchStarts_.reserve(songs.size() + 1);
    byId_.reserve(songs.size());
    for (size_t i : order) {
        byId_.emplace(songs[i].id, songs_.size());
        songs_.push_back(std::move(songs[i]));
        searchStarts_.push_back(searchText_.size());
        searchText_ += keys[2 * i + 1];
        searchText_ += '\0';
        searchText_ += keys[2 * i];
        searchText_ += '\0';
    }
    searchStarts_.push_back(searchText_.size());
}

SongIndex::Page SongIndex::search(std::string_view input, int page) const {
    Page result;
    if (page < 1) return result;  // pages start at 1; the form parser says so already
    const uint64_t first = static_cast<uint64_t>(page - 1) * kPageSize;
    std::string needle = text::lowerAscii(trimSpaces(input));
    if (needle.empty()) {
        for (uint64_t i = first; i < songs_.size() && result.size() < kPageSize; ++i) {
            result.push_back(&songs_[i]);
        }
        return result;
    }
    if (needle.find('\0') != std::string::npos) return result;

    // Both sides are valid UTF-8, so a byte match always starts and ends on
    // whole characters.
    uint64_t matched = 0;
    const char* const text = searchText_.data();
    size_t from = 0;
    while (result.size() < kPageSize) {
        const void* hit =
            ::memmem(text + from, searchText_.size() - from, needle.data(), needle.size());
        if (!hit) break;
        auto at = static_cast<size_t>(static_cast<const char*>(hit) - text);
        // The song whose text holds the hit; the search goes on after it.
        auto next = std::upper_bound(searchStarts_.begin(), searchStarts_.end(), at);
        if (matched++ >= first)
            result.push_back(&songs_[static_cast<size_t>(next - searchStarts_.begin()) - 1]);
        from = *next;
    }
    return result;
}

const Song* SongIndex::find(std::string_view id) const {
    auto it = byId_.find(std::string(id));
    return it == byId_.end() ? nullptr : &songs_[it->second];
}

}  // namespace vellora::library

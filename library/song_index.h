// SongIndex: an immutable snapshot of the library, in listing order, with
// the search over titles and artists and the look-up by identifier.
//
// Immutable after construction, so any number of threads may read one
// index at once; a rescan builds a new index instead of changing this one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/song.h"

namespace vellora::library {

class SongIndex {
  public:
    static constexpr size_t kPageSize = 10;

    using Page = std::vector<const Song*>;  // at most kPageSize songs

    // Takes the songs in any order and ignores their `id`: the index sorts
    // them by artist, title and path (ASCII letters folded) and gives each
    // its identifier.
    explicit SongIndex(std::vector<Song> songs);
    SongIndex(const SongIndex&) = delete;
    SongIndex& operator=(const SongIndex&) = delete;

    // Page `page` (1 first) of the songs whose title or artist contains
    // `input`, ASCII letters compared without case and every other
    // character exactly. Spaces around the input do not count; an empty
    // input matches every song. A page past the end is empty. The search
    // stops at the end of the page asked for, so it never counts all
    // matches.
    Page search(std::string_view input, int page) const;

    // The song with this identifier, or null.
    const Song* find(std::string_view id) const;

    const std::vector<Song>& songs() const { return songs_; }

  private:
    std::vector<Song> songs_;
    // Every song's title and artist with ASCII letters lowered, each ended
    // by a zero byte (which no title, artist or search input holds, so no
    // match runs from one into the next), in the order of songs_: one
    // block of memory that a search runs through at memory speed.
    std::string searchText_;
    std::vector<size_t> searchStarts_;              // where each song's text begins, and its end
    std::unordered_map<std::string, size_t> byId_;  // identifier -> position in songs_
};

}  // namespace vellora::library

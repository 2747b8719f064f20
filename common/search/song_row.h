// SongRow: one song as a result list shows it, in six GBK text columns.
#pragma once

#include <string>

namespace vellora::search {

struct SongRow {
    std::string number;   // "#": the row's 0-based position in its list plus 1
    std::string title;    // "歌名"
    std::string singer;   // "歌手"
    std::string lyrics;   // "lrc" (hidden)
    std::string url;      // "url": the song's address (hidden)
    std::string picture;  // "pic": the picture's address (hidden)

    bool operator==(const SongRow&) const = default;
};

}  // namespace vellora::search

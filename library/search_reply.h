// The reply to a search: one page of songs as JSON,
//   {"code":200,"page":1,"data":[{"duration":215.327,"title":"..",
//    "author":"..","lrc":"..","url":"..","pic":""},...]}
// on one line, each song's fields in exactly this order with "pic" last,
// since the song search cuts songs out of the text with a pattern over
// "title" to "pic" rather than reading it as JSON; "duration" (the length in
// seconds, 0 when unknown) comes first, outside that pattern, for readers
// that do read JSON. "lrc" is null for a song
// without lyrics, which the search turns into its own placeholder text;
// "pic" is the address of the song's cover, or the empty text when it has
// none.
//
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "library/song.h"

namespace vellora::library {

// Where songs are served: kSongPathPrefix + identifier + "." + extension.
inline constexpr std::string_view kSongPathPrefix = "/music/song/";
// Where covers are served: kCoverPathPrefix + identifier + "." + extension.
inline constexpr std::string_view kCoverPathPrefix = "/music/pic/";

struct ReplySong {
    std::string_view title;
    std::string_view author;
    std::optional<std::string> lyrics;
    std::string url;
    std::string pic{};  // the cover's address, or empty
    uint32_t durationMs = 0;
};

// The address of `song` on the service reached as `host` ("name[:port]").
std::string songAddress(std::string_view host, const Song& song);

// The extension under which the song's cover is served (the embedded one's,
// else the folder picture's), or the empty text when it has none.
std::string coverExtension(const Song& song);
// The address of the song's cover, or the empty text when it has none.
std::string coverAddress(std::string_view host, const Song& song);

std::string writeSearchReply(std::span<const ReplySong> songs, int page);

}  // namespace vellora::library

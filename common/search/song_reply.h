// Reading a search service's reply into song rows.
//
// The reply is JSON-like text (GBK bytes, never decoded) holding song
// objects whose fields "title", "author", "lrc", "url" and "pic" come in
// that order, as kReplyPattern spells out. Each match of the pattern is one
// song; its five groups, unescaped (unescape_text.h), fill a row's title,
// singer, lyrics, address and picture.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/search/song_row.h"

namespace vellora::search {

inline constexpr std::string_view kReplyPattern =
    R"re(title":"(.*?)","author":"(.*?)","lrc":"(.*?)","url":"(.*?)","pic":"(.*?)"})re";

// What a field shows whose value is null and followed by a comma.
inline constexpr std::string_view kNullFieldText = "No lyrics that match the song.";

// The reply, up to its first zero byte, with every JSON null value (outside
// strings, in any letter case) turned into a string the pattern can read: a null followed by ","
// into kNullFieldText, one followed by "}" (the last field, the picture)
// into the empty string. Text inside strings is never touched, so a title
// holding the letters "null," keeps them, and a song with a null picture
// still ends its own match.
std::string patchNullValues(std::string_view reply);

// The rows of a reply, up to its first zero byte, in order; their numbers
// are left empty. An empty reply, or one without the pattern's shape, gives
// no rows.
std::vector<SongRow> parseSongReply(std::string_view reply);

}  // namespace vellora::search

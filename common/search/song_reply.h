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

// The song pattern is, in effect,
//   title":"(.*?)","author":"(.*?)","lrc":"(.*?)","url":"(.*?)","pic":"(.*?)"}
// written so that PCRE2 finds the same matches in time linear in the reply.
// Each field is the shortest text up to the next field's name; as no field
// holds a line feed, that is the first such name on the line. Taking the
// first one and never trying a later one (the atomic groups) changes no
// match: a later one leaves less of the line for the fields after it. And
// once a field finds no next name on the line, no song starts on the rest of
// that line either (every later start meets the same lack), so the search
// goes on from the line's end ((*SKIP)). Written plainly, a line of a few
// hundred unterminated songs made PCRE2 try every way to split it, hit its
// match limit and give up on the whole reply.
inline constexpr std::string_view kReplyPattern =
    R"re(title":"(?:(?>(.*?)","author":")|[^\n]*+(*SKIP)(*F)))re"
    R"re((?:(?>(.*?)","lrc":")|[^\n]*+(*SKIP)(*F)))re"
    R"re((?:(?>(.*?)","url":")|[^\n]*+(*SKIP)(*F)))re"
    R"re((?:(?>(.*?)","pic":")|[^\n]*+(*SKIP)(*F)))re"
    R"re((?:(?>(.*?)"})|[^\n]*+(*SKIP)(*F)))re";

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

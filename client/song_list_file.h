// SongListFile: the byte format of the client's history ("已点歌曲.dta")
// and favourites ("收藏歌曲.dta") files.
//
// Every cell of the list is a record, row by row and within a row column by
// column (0 to 5); there is no header and no count:
//
//   offset  size  content
//   0       1     marker: 0x00 opens a new row (column 0), any other byte
//                 continues the current row (written as 0x01)
//   1       4     image index, int32 LE (written as -1)
//   5       4     state image index, int32 LE (written as -1)
//   9       4     indent, int32 LE (written as 0)
//   13      4     item value, int32 LE (written as 0)
//   17      T     the cell's text, GBK, ended by a zero byte
//   18+T    U+1   a second text ended by a zero byte (written empty)
//
// After the last record, a trailer: "\" and the row's item value in decimal
// for each row, with no terminator ("\0" per row, as the client's rows all
// have item value 0). A list without rows is a file of zero bytes.
//
// Reading walks the records from the first byte and stops at the end, or at
// the first position where a whole record (the 17-byte head and both
// zero-ended texts) does not fit: a cut or damaged file gives every record
// before the damage, and the trailer, which holds no zero byte, is passed
// over. A record before any row record, or for a column past 5, changes
// nothing. Image indexes, indent and item value are not kept. Any bytes are
// accepted; nothing here throws but std::bad_alloc.
//
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/search/song_row.h"

namespace vellora::client {

using search::SongRow;

inline constexpr size_t kSongListColumns = 6;
// Marker, image index, state image index, indent, item value.
inline constexpr size_t kSongListRecordHead = 17;

// The file's bytes for `rows`. A text holding a zero byte is cut there, as
// the file cannot hold it.
std::string encodeSongList(const std::vector<SongRow>& rows);

std::vector<SongRow> decodeSongList(std::string_view bytes);

}  // namespace vellora::client

/*
 * Turns song rows into the list file's bytes and back. encodeSongList writes every cell of every
 * row as one record through appendRecord, then appends the trailer. decodeSongList walks the
 * records and fills the row it last opened, column by column. cells() fixes the column order for
 * both directions, so a change there changes the file layout.
 */
#include "client/song_list_file.h"

#include <array>
#include <tuple>
#include <utility>

namespace vellora::client {
namespace {

// Image index -1, state image index -1, indent 0, item value 0.
constexpr std::string_view kWrittenHeadTail{
    "\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00", 16};

// The row's cells in column order; `Row` is SongRow or const SongRow.
template <typename Row>
auto cells(Row& row) {
    // Pointers rather than copies: decodeSongList writes through them into the row it is filling.
    return std::array{&row.number, &row.title, &row.singer, &row.lyrics, &row.url, &row.picture};
}
static_assert(std::tuple_size_v<decltype(cells(std::declval<SongRow&>()))> == kSongListColumns);

void appendRecord(std::string& out, bool rowStart, std::string_view cell) {
    // Only column 0 gets the zero marker, which is what decodeSongList uses to start a new row.
    out.push_back(rowStart ? '\x00' : '\x01');
    out.append(kWrittenHeadTail);
    // A text is cut at its first zero byte, so "ab\0c" is written as "ab"; a text without one is
    // written whole.
    out.append(cell.substr(0, cell.find('\0')));
    out.push_back('\x00');  // ends the text
    out.push_back('\x00');  // the empty second text
}

}  // namespace

std::string encodeSongList(const std::vector<SongRow>& rows) {
    std::string out;
    for (const SongRow& row : rows) {
        bool rowStart = true;
        for (const std::string* cell : cells(row)) {
            appendRecord(out, rowStart, *cell);
            rowStart = false;
        }
    }
    // "\\0" is a backslash and the digit 0, two bytes and no zero byte, so 3 rows give the 6-byte
    // trailer \0\0\0, and the decoder's search for a zero byte finds none there.
    for (size_t i = 0; i < rows.size(); ++i) out.append("\\0");
    return out;
}

std::vector<SongRow> decodeSongList(std::string_view bytes) {
    std::vector<SongRow> rows;
    size_t nextColumn = 0;  // of the row last appended
    size_t at = 0;
    // More than 17 bytes must remain: the head plus at least one byte for a zero. at never passes
    // the size, since it only ever becomes secondEnd + 1.
    while (bytes.size() - at > kSongListRecordHead) {
        size_t textEnd = bytes.find('\0', at + kSongListRecordHead);
        if (textEnd == std::string_view::npos) break;
        size_t secondEnd = bytes.find('\0', textEnd + 1);
        if (secondEnd == std::string_view::npos) break;
        std::string_view text =
            bytes.substr(at + kSongListRecordHead, textEnd - at - kSongListRecordHead);
        // A zero marker opens a row with this text as its number, and the next record fills column
        // 1.
        if (bytes[at] == '\0') {
            rows.emplace_back().number = text;
            nextColumn = 1;
        } else if (!rows.empty()) {
            auto columns = cells(rows.back());
            // Records past column 5 are skipped, but the counter still advances, so later records
            // of that row are skipped too.
            if (nextColumn < columns.size()) *columns[nextColumn] = text;
            ++nextColumn;
        }
        at = secondEnd + 1;
    }
    return rows;
}

}  // namespace vellora::client

// The SongListFile format: the example byte for byte, round trips, and
// damaged files.
#include "client/song_list_file.h"

#include <gtest/gtest.h>

#include <random>

namespace vellora::client {
namespace {

// Turns a hex listing into raw bytes: spaces and '|' are skipped, each other pair of characters
// becomes one base-16 byte, and the i + 1 bound drops a lone last character.
std::string hex(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ' || text[i] == '|') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The one-row list "1", "t", "s", "u", "", "" as the client stores it.
const std::string kExample =
    hex("00 ff ff ff ff ff ff ff ff 00 00 00 00 00 00 00 00 31 00 00 | "
        "01 ff ff ff ff ff ff ff ff 00 00 00 00 00 00 00 00 74 00 00 | "
        "01 ff ff ff ff ff ff ff ff 00 00 00 00 00 00 00 00 73 00 00 | "
        "01 ff ff ff ff ff ff ff ff 00 00 00 00 00 00 00 00 75 00 00 | "
        "01 ff ff ff ff ff ff ff ff 00 00 00 00 00 00 00 00 00 00 | "
        "01 ff ff ff ff ff ff ff ff 00 00 00 00 00 00 00 00 00 00 | 5c 30");
const SongRow kExampleRow{"1", "t", "s", "u", "", ""};

TEST(SongListFile, TheExampleBothWays) {
    // Six records of 19 bytes each make 114, the four one-byte texts add 4, and the two-byte
    // trailer brings the total to 120.
    ASSERT_EQ(kExample.size(), 120u);
    EXPECT_EQ(encodeSongList({kExampleRow}), kExample);
    EXPECT_EQ(decodeSongList(kExample), std::vector<SongRow>{kExampleRow});
}

// An empty list writes no trailer either, so empty bytes read back as no rows.
TEST(SongListFile, NoRowsIsZeroBytes) {
    EXPECT_EQ(encodeSongList({}), "");
    EXPECT_TRUE(decodeSongList("").empty());
}

TEST(SongListFile, RandomRowsRoundTrip) {
    std::mt19937 random(20261212);
    auto text = [&] {
        std::string t(random() % 40, '\0');
        // Texts of 0 to 39 bytes drawn only from 1 to 255, because a zero byte ends a text on
        // decoding.
        for (char& c : t) c = static_cast<char>(1 + random() % 255);  // no zero byte
        return t;
    };
    for (int run = 0; run < 50; ++run) {
        std::vector<SongRow> rows(random() % 12);
        for (SongRow& r : rows) r = {text(), text(), text(), text(), text(), text()};
        std::string bytes = encodeSongList(rows);
        // The file ends with one backslash-and-'0' pair per row; with no rows both sides are
        // empty.
        EXPECT_EQ(bytes.substr(bytes.size() - 2 * rows.size()), [&] {
            std::string trailer;
            for (size_t i = 0; i < rows.size(); ++i) trailer += "\\0";
            return trailer;
        }());
        EXPECT_EQ(decodeSongList(bytes), rows) << "run " << run;
    }
}

// A file cut anywhere gives every whole record before the cut, and a row
// whose later records are missing keeps them empty.
TEST(SongListFile, CutFileLoadsEveryWholeRecordBeforeTheCut) {
    std::vector<SongRow> rows{{"1", "one", "a", "u1", "", ""}, {"2", "two", "b", "u2", "", ""}};
    std::string bytes = encodeSongList(rows);
    // Each of the six records is 19 bytes plus its text, and "1", "one", "a" and "u1" total 7
    // bytes, so one row is 121 bytes.
    const size_t rowBytes = 6 * 19 + 7;  // 19 bytes a record, and the texts
    // Two rows of 121 bytes plus a two-byte trailer for each row gives 246.
    ASSERT_EQ(bytes.size(), 2 * rowBytes + 4);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        std::vector<SongRow> loaded = decodeSongList(std::string_view(bytes).substr(0, cut));
        // The records that end within the first `cut` bytes, in order.
        std::vector<SongRow> expected;
        // `at` is the offset where the record being counted ends; cut 19 expects nothing because
        // the first record, holding "1", ends at 20, while cut 20 expects one row with only its
        // number.
        size_t at = 0;
        for (size_t r = 0; r < rows.size() && at <= cut; ++r) {
            const std::string* cells[] = {&rows[r].number, &rows[r].title, &rows[r].singer,
                                          &rows[r].lyrics, &rows[r].url,   &rows[r].picture};
            for (size_t c = 0; c < 6; ++c) {
                at += 19 + cells[c]->size();
                if (at > cut) break;
                // A row appears only once its first record is whole, and its later cells fill in
                // as their records fit.
                if (c == 0) expected.emplace_back();
                SongRow& last = expected.back();
                std::string* target[] = {&last.number, &last.title, &last.singer,
                                         &last.lyrics, &last.url,   &last.picture};
                *target[c] = *cells[c];
            }
        }
        EXPECT_EQ(loaded, expected) << "cut at " << cut << ": " << loaded.size() << " rows, "
                                    << expected.size() << " expected";
    }
}

TEST(SongListFile, OddRecords) {
    // One record is a marker byte, 16 filler bytes, then two zero-terminated texts, so with an
    // empty second text it is 19 bytes plus the first text.
    auto record = [](char marker, std::string_view text, std::string_view second = "") {
        std::string r(1, marker);
        r.append(16, '\x7f');  // image indexes, indent and item value are not kept
        r.append(text);
        r.push_back('\0');
        r.append(second);
        r.push_back('\0');
        return r;
    };
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<SongRow> rows;
    };
    const Case cases[] = {
        {"a record before any row changes nothing",
         record('\x01', "x") + record('\0', "1"),
         {{"1", "", "", "", "", ""}}},
        {"columns past the sixth change nothing",
         record('\0', "1") + record('\x05', "a") + record('\x01', "b") + record('\x01', "c") +
             record('\x01', "d") + record('\x01', "e") + record('\x01', "f") + record('\x01', "g"),
         {{"1", "a", "b", "c", "d", "e"}}},
        {"a second text is passed over",
         record('\0', "1", "second") + record('\x01', "t"),
         {{"1", "t", "", "", "", ""}}},
        {"a head without texts does not fit",
         record('\0', "1") + std::string(17, '\x01'),
         {{"1", "", "", "", "", ""}}},
        {"a long trailer is no record",
         record('\0', "1") + std::string(300, '\\'),
         {{"1", "", "", "", "", ""}}},
    };
    // The expected rows show that a zero marker starts a row and the next five records fill its
    // later cells whatever their nonzero marker, while a 17-byte head is short of the 19 bytes a
    // record takes.
    for (const Case& c : cases) EXPECT_EQ(decodeSongList(c.bytes), c.rows) << c.name;
}

TEST(SongListFile, TextWithAZeroByteIsCutThere) {
    // The title has a zero at its third byte, so only "ab" comes back, and the cells after it
    // still load.
    SongRow row{"1", std::string("ab\0cd", 5), "s", "u", "", ""};
    EXPECT_EQ(decodeSongList(encodeSongList({row})),
              (std::vector<SongRow>{{"1", "ab", "s", "u", "", ""}}));
}

}  // namespace
}  // namespace vellora::client

/*
 * Checks SongIndex over fixed sets of songs: matching the input against title or artist, the order
 * results come back in, paging by ten, and the identifiers derived from each song's relative path.
 * The fixture builds one index from six songs made by song(). titles() flattens a returned page to
 * its titles, so each case compares as a plain list.
 */
#include "library/song_index.h"

#include <gtest/gtest.h>

#include "library/song_id.h"

namespace vellora::library {
namespace {

// Sets title, artist and path, and gives every song the extension "mp3", so the cases differ only
// in those three fields.
Song song(std::string title, std::string artist, std::string relativePath) {
    Song s;
    s.title = std::move(title);
    s.artist = std::move(artist);
    s.relativePath = std::move(relativePath);
    s.extension = "mp3";
    return s;
}

// A Page holds pointers into the index, so the titles are copied out while the index is still
// alive.
std::vector<std::string> titles(const SongIndex::Page& page) {
    std::vector<std::string> out;
    for (const Song* s : page) out.push_back(s->title);
    return out;
}

class SongIndexTest : public ::testing::Test {
  protected:
    // The songs are given out of order, so the sorted results below show the index's own ordering
    // rather than insertion order. "Loop" has an empty artist, which puts it first when everything
    // is listed by artist.
    SongIndex index_{{
        song("Morning Tide", "The Lanterns", "b/tide.mp3"),
        song("晨光序曲", "林间乐队", "晨光.mp3"),
        song("夜空的星", "小雨", "x.mp3"),
        song("Café du Soir", "Zoë Marchand", "cafe.mp3"),
        song("Evening Tide", "The Lanterns", "a/evening.mp3"),
        song("Loop", "", "loop.mp3"),
    }};
};

TEST_F(SongIndexTest, MatchesTitleOrArtist) {
    struct Case {
        std::string input;
        std::vector<std::string> titles;
    } cases[] = {
        {"tide", {"Evening Tide", "Morning Tide"}},      // ASCII without case
        {"LANTERNS", {"Evening Tide", "Morning Tide"}},  // by artist
        {"t", {"Evening Tide", "Morning Tide"}},         // in title and artist, listed once
        {"晨光", {"晨光序曲"}},
        {"乐队", {"晨光序曲"}},
        {"小雨", {"夜空的星"}},
        {"café", {"Café du Soir"}},
        {"CAFÉ", {}},                                    // non-ASCII letters compare exactly
        {"  tide　", {"Evening Tide", "Morning Tide"}},  // spaces around do not count
        {"nothing like it", {}},
    };
    // Every case asks for page 1; six songs at most always fit on it.
    for (const Case& c : cases) EXPECT_EQ(titles(index_.search(c.input, 1)), c.titles) << c.input;
}

TEST_F(SongIndexTest, EmptyInputListsAllByArtistThenTitle) {
    EXPECT_EQ(titles(index_.search("", 1)),
              (std::vector<std::string>{"Loop", "Evening Tide", "Morning Tide", "Café du Soir",
                                        "夜空的星", "晨光序曲"}));
}

TEST(SongIndex, PagesOfTen) {
    std::vector<Song> songs;
    for (int i = 0; i < 25; ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "Song %02d", i);
        songs.push_back(song(title, "Band", std::string(title) + ".mp3"));
    }
    SongIndex index(std::move(songs));
    // With 25 songs: page 1 starts at "Song 00", page 2 at "Song 10", page 3 holds only 20 to 24,
    // and page 4 is past the end. The largest int page must also give an empty page.
    struct Case {
        int page;
        size_t count;
        std::string first;
    } cases[] = {
        {1, 10, "Song 00"}, {2, 10, "Song 10"}, {3, 5, "Song 20"}, {4, 0, ""}, {2147483647, 0, ""}};
    for (const Case& c : cases) {
        // A filter that matches every title ("song") and the empty input must page identically.
        for (const char* input : {"song", ""}) {
            SongIndex::Page page = index.search(input, c.page);
            ASSERT_EQ(page.size(), c.count) << c.page;
            if (c.count > 0) {
                EXPECT_EQ(page.front()->title, c.first);
            }
        }
    }
}

TEST_F(SongIndexTest, IdentifiersFollowThePathAndFindTheSong) {
    for (const Song& s : index_.songs()) {
        EXPECT_EQ(s.id, songIdFor(s.relativePath));
        EXPECT_EQ(index_.find(s.id), &s);
    }
    // An unknown identifier and an empty one both give nullptr, not a song.
    EXPECT_EQ(index_.find("0000000000000000"), nullptr);
    EXPECT_EQ(index_.find(""), nullptr);
    // A new index of the same files gives the same identifiers.
    SongIndex again({song("Loop", "", "loop.mp3")});
    // A fresh one-song index gives "loop.mp3" the same id it has in the six-song index, so an id
    // depends on the path and not on the song's position.
    EXPECT_EQ(again.songs()[0].id, index_.search("loop", 1)[0]->id);
}

}  // namespace
}  // namespace vellora::library

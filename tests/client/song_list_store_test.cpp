// The list store: saves that never lose the stored list, and edits of two
// writers that never lose each other's rows.
#include "client/song_list_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "client/song_lists.h"
#include "common/text/system_texts.h"
#include "tests/support/temp_folder.h"

namespace vellora::client {
namespace {

using vellora::testing::TempFolder;

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> titles(const std::vector<SongRow>& rows) {
    std::vector<std::string> t;
    for (const SongRow& r : rows) t.push_back(r.title);
    return t;
}

std::vector<SongRow> must(Result<std::vector<SongRow>> rows) {
    if (!rows) throw std::runtime_error(rows.error());
    return *rows;
}

TEST(SongListStore, AppendNumbersByPositionAndSaves) {
    TempFolder folder;
    SongListStore store(folder.path() / "list.dta");
    EXPECT_TRUE(must(store.load()).empty());
    must(store.append("t", "s", "u"));
    std::vector<SongRow> rows = must(store.append("t2", "s2", "u2"));
    std::vector<SongRow> expected{{"1", "t", "s", "u", "", ""}, {"2", "t2", "s2", "u2", "", ""}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(must(store.load()), expected);
    EXPECT_EQ(contents(store.file()), encodeSongList(expected));

    // Row numbers are never renumbered: after a removal a new row's number
    // is its position plus 1, even when that repeats one.
    must(store.remove(expected[0]));
    EXPECT_EQ(must(store.append("t3", "s3", "u3")),
              (std::vector<SongRow>{expected[1], {"2", "t3", "s3", "u3", "", ""}}));
}

TEST(SongListStore, ASaveInterruptedAfterTheTemporaryFileLeavesTheOldFile) {
    TempFolder folder;
    std::filesystem::path file = folder.path() / "list.dta";
    must(SongListStore(file).append("kept", "s", "u"));
    std::string before = contents(file);

    std::filesystem::path seenTemporary;
    SongListStore crashing(file, [&](const std::filesystem::path& temporary) -> Status {
        seenTemporary = temporary;
        // The new list is on the disk at this point...
        EXPECT_NE(contents(temporary), before);
        // ...and the process dies here.
        return Error{"killed"};
    });
    for (auto edit : {+[](const SongListStore& s) { return s.append("new", "s", "u"); },
                      +[](const SongListStore& s) { return s.removeAll(*s.load()); }}) {
        Result<std::vector<SongRow>> rows = edit(crashing);
        EXPECT_FALSE(rows);
        EXPECT_EQ(contents(file), before);
    }
    EXPECT_EQ(seenTemporary.parent_path(), folder.path()) << "renamed within one file system";
    EXPECT_FALSE(std::filesystem::exists(seenTemporary));
}

// The window showed a list; another writer (vellora-cli) changed the file
// since. Each edit works on the file as it is, and returns it.
TEST(SongListStore, EditsApplyToTheCurrentFile) {
    TempFolder folder;
    SongListStore window(folder.path() / "list.dta");
    SongListStore cli(folder.path() / "list.dta");
    must(window.append("a", "", "ua"));
    std::vector<SongRow> shown = must(window.append("b", "", "ub"));

    must(cli.append("c", "", "uc"));
    EXPECT_EQ(titles(must(window.append("d", "", "ud"))),
              (std::vector<std::string>{"a", "b", "c", "d"}));

    // The cli removed "a"; the window's row "b" shown at index 1 now sits at 0.
    shown = must(window.load());
    must(cli.remove(shown[0]));
    EXPECT_EQ(titles(must(window.remove(shown[1]))), (std::vector<std::string>{"c", "d"}));
    // A row that another writer already removed: nothing else goes.
    EXPECT_EQ(titles(must(window.remove(shown[0]))), (std::vector<std::string>{"c", "d"}));

    // Deleting all removes what the window showed; a row added meanwhile stays.
    shown = must(window.load());
    must(cli.append("e", "", "ue"));
    EXPECT_EQ(titles(must(window.removeAll(shown))), (std::vector<std::string>{"e"}));
    EXPECT_EQ(titles(must(cli.load())), (std::vector<std::string>{"e"})) << "deletions are saved";
}

// Many writers, each with a store of its own as separate processes have:
// every row of every writer is in the file at the end.
TEST(SongListStore, ConcurrentWritersLoseNoRow) {
    TempFolder folder;
    constexpr int kWriters = 4;
    constexpr int kRows = 25;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            SongListStore store(folder.path() / "list.dta");
            for (int i = 0; i < kRows; ++i) {
                auto rows = store.append(std::to_string(w) + "-" + std::to_string(i), "", "u");
                EXPECT_TRUE(rows);
            }
        });
    }
    for (std::thread& t : writers) t.join();
    std::vector<SongRow> rows = must(SongListStore(folder.path() / "list.dta").load());
    ASSERT_EQ(rows.size(), size_t{kWriters * kRows});
    std::set<std::string> seen;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].number, std::to_string(i + 1));
        seen.insert(rows[i].title);
    }
    EXPECT_EQ(seen.size(), size_t{kWriters * kRows});
}

TEST(SongLists, HistoryAndFavouritesFiles) {
    TempFolder folder;
    SongLists lists(folder.path());
    std::vector<SongRow> history = must(lists.addHistoryRow("t", "s", "u"));
    EXPECT_EQ(history, (std::vector<SongRow>{{"1", "t", "s", "u", "", ""}}));
    EXPECT_EQ(contents(folder.path() / text::SystemFileNames::history), encodeSongList(history));

    // "加入收藏" with no history row selected stores nothing.
    EXPECT_TRUE(must(lists.addFavourite(std::nullopt)).empty());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / text::SystemFileNames::favourites));

    SongRow selected{"7", "title", "singer", "address", "x", "y"};
    std::vector<SongRow> favourites = must(lists.addFavourite(selected));
    EXPECT_EQ(favourites, (std::vector<SongRow>{{"1", "title", "singer", "address", "", ""}}));
    EXPECT_EQ(must(SongLists(folder.path()).favourites().load()), favourites);
}

}  // namespace
}  // namespace vellora::client

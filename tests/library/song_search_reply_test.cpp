// The library service's replies as the real song search reads them: the
// rows that reach a result list, in GBK, and addresses that play.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <iterator>

#include "common/search/song_row_list.h"
#include "common/search/song_search.h"
#include "common/text/gbk_codec.h"
#include "library/demo/tone_wav.h"
#include "library/library_service.h"
#include "tests/library/running_io.h"
#include "tests/support/filler_songs.h"
#include "tests/support/temp_folder.h"

namespace vellora::library {
namespace {

using vellora::testing::TempFolder;

using search::SongRow;
using text::utf8ToGbk;

// SongSearch needs buttons to enable and disable; nothing here watches them, so both calls are
// dropped.
class IgnoredButtons : public search::SearchButtons {
  public:
    void setSearchEnabled(bool) override {}
    void setMoreEnabled(bool) override {}
};

class SongSearchReplyTest : public ::testing::Test {
  protected:
    // Writes the files before starting the service on the folder. Port 0 lets the OS choose a free
    // port, which port() reads back afterwards.
    void SetUp() override {
        writeTone("晨光.wav", "晨光序曲", "林间乐队");
        folder_.write("晨光.lrc", "[00:01.00]晨光照进窗台\n[00:02.00]新的一天");
        // Texts that a careless reply would let the search misread.
        writeTone("odd/1.wav", "Null, Void", "The \"Quoted\" Band");
        writeTone("odd/2.wav", "100%41 back\\u0041slash", "Zoë");
        Status fillers = vellora::testing::writeFillerSongs(folder_.path());
        ASSERT_TRUE(fillers) << fillers.error();
        ASSERT_TRUE(service_.start(folder_.path(), "127.0.0.1", 0)) << service_.errorText();
    }

    void writeTone(const std::string& name, std::string title, std::string artist) {
        // Nested names such as "odd/1.wav" need their folder created before the WAV can be
        // written.
        std::filesystem::create_directories((folder_.path() / name).parent_path());
        ASSERT_TRUE(writeToneWav(folder_.path() / name, {0.3, {440.0}, title, artist}));
    }

    // Runs the search for a name given in UTF-8, as a user types it.
    std::vector<SongRow> search(const std::string& name, int page = 1) {
        // A new SongSearch for each call, but always the same list_. Rows from earlier calls
        // therefore stay in it, which the paging test relies on.
        search::SongSearch songSearch("127.0.0.1:" + std::to_string(service_.port()), list_,
                                      buttons_);
        search::SearchOutcome outcome =
            songSearch.run({utf8ToGbk("QQ平台"), utf8ToGbk(name), page});
        EXPECT_TRUE(outcome.answered) << name;
        return list_.rows();
    }

    // Members are destroyed in reverse order: the service goes before its io threads, and the
    // folder's files outlive both.
    TempFolder folder_;
    RunningIo io_;
    LibraryService service_{io_.context()};
    search::SongRowList list_;
    IgnoredButtons buttons_;
};

TEST_F(SongSearchReplyTest, RowsReachTheListInGbk) {
    std::vector<SongRow> rows = search("晨光");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, "1");
    EXPECT_EQ(rows[0].title, utf8ToGbk("晨光序曲"));
    EXPECT_EQ(rows[0].singer, utf8ToGbk("林间乐队"));
    EXPECT_EQ(rows[0].lyrics, utf8ToGbk("[00:01.00]晨光照进窗台\n[00:02.00]新的一天"));
    // No picture is expected for these WAV songs, so the picture address is empty.
    EXPECT_EQ(rows[0].picture, "");

    // The address plays: it serves the file's very bytes.
    std::string prefix = "http://127.0.0.1:" + std::to_string(service_.port()) + "/music/song/";
    ASSERT_TRUE(rows[0].url.starts_with(prefix)) << rows[0].url;
    httplib::Client client("127.0.0.1", service_.port());
    // Cuts the scheme and host from the url and keeps the path from "/music/song/" on.
    // prefix.size() minus the length of "/music/song/" is the index where that path begins.
    auto song = client.Get(rows[0].url.substr(prefix.size() - std::string("/music/song/").size()));
    ASSERT_TRUE(song);
    std::ifstream file(folder_.path() / "晨光.wav", std::ios::binary);
    EXPECT_EQ(song->body, std::string(std::istreambuf_iterator<char>(file), {}));
}

TEST_F(SongSearchReplyTest, TrickyTextsArriveUnchanged) {
    struct Case {
        std::string name;
        std::string title;
        std::string singer;
    } cases[] = {
        {"null", "Null, Void", "The \"Quoted\" Band"},
        {"100%", "100%41 back\\u0041slash", "Zoë"},
    };
    for (const Case& c : cases) {
        std::vector<SongRow> rows = search(c.name);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].title, utf8ToGbk(c.title));
        EXPECT_EQ(rows[0].singer, utf8ToGbk(c.singer));
        // These files have no .lrc beside them, so the lyrics field carries this fixed text
        // instead.
        EXPECT_EQ(rows[0].lyrics, "No lyrics that match the song.");
    }
}

TEST_F(SongSearchReplyTest, PagesAppendUntilTheLibraryEnds) {
    EXPECT_EQ(search("filler", 1).size(), 10u);
    // Since list_ is shared, each page appends: 10 rows after page 1, 20 after page 2, and 25
    // after page 3's five.
    EXPECT_EQ(search("filler", 2).size(), 20u);
    std::vector<SongRow> rows = search("filler", 3);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(search("filler", 4).size(), 25u);  // an empty page adds nothing
    std::vector<std::string> titles = vellora::testing::fillerTitles();
    for (size_t i = 0; i < rows.size(); ++i) {
        // Numbering continues across pages, running 1 to 25 and not restarting at each page.
        EXPECT_EQ(rows[i].number, std::to_string(i + 1));
        EXPECT_EQ(rows[i].title, titles[i]);
    }
}

}  // namespace
}  // namespace vellora::library

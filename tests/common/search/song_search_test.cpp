/*
 * Tests SongSearch against a fake HTTP service: each run posts the form for one page, parses the
 * reply into rows, puts them into a SongRowList and switches the search and more buttons through a
 * recording stub. The tests cover row numbering across pages, clearing on page 1, the order of
 * button calls, null fields, failed requests, two runs overlapping on their own threads, and a
 * host string that carries a line break. The fixture gives each test a fresh list, fresh buttons
 * and the system's QQ source text.
 */
#include "common/search/song_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "common/search/song_reply.h"
#include "common/search/song_row_list.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"
#include "tests/support/fake_http_server.h"

namespace vellora::search {
namespace {

using ::testing::ElementsAre;
using vellora::testing::FakeHttpServer;
using vellora::testing::RecordedRequest;

// The search code works in GBK, so expected titles and names are built as GBK bytes from UTF-8
// literals.
std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8);
}

// A reply in the service's shape: songs n, n+1, ... as
// {"title":"\u6b4c n","author":"...","lrc":...,"url":"http:\/\/...","pic":...}.
std::string reply(int first, int count, std::string_view pic = R"("http:\/\/pic\/1.jpg")") {
    // Songs are numbered from first on: reply(11, 10) holds songs 11 to 20, so titles show which
    // page a row came from.
    std::string songs;
    for (int n = first; n < first + count; ++n) {
        if (!songs.empty()) songs += ",";
        // The extra type, link and songid fields sit before title, so parsing has to skip fields
        // it does not use.
        songs += R"({"type":"qq","link":"x","songid":)" + std::to_string(n) +
                 R"(,"title":"\u6b4c )" + std::to_string(n) +
                 R"(","author":"\u6b4c\u624b","lrc":"[00:00.00]la","url":"http:\/\/h\/)" +
                 std::to_string(n) + R"(.mp3","pic":)" + std::string(pic) + "}";
    }
    // The code and error fields follow the data array, as in the service's own replies.
    return R"({"data":[)" + songs + R"(],"code":200,"error":""})";
}

std::string ok(std::string_view body) {
    return FakeHttpServer::response("200 OK", "", body);
}

// Records every call, in order, as "search on", "more off" and so on.
class RecordingButtons : public SearchButtons {
  public:
    void setSearchEnabled(bool on) override {
        record(std::string("search ") + (on ? "on" : "off"));
    }
    void setMoreEnabled(bool on) override { record(std::string("more ") + (on ? "on" : "off")); }
    std::vector<std::string> calls() {
        // A copy is returned under the lock because runs on other threads and the server's handler
        // thread call the buttons while a test reads them.
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;  // guards calls_
    std::vector<std::string> calls_;
};

// Collects only the number each row was given by the list, so the tests can check for gaps and
// doubles.
std::vector<std::string> numbers(const std::vector<SongRow>& rows) {
    std::vector<std::string> out;
    for (const SongRow& row : rows) out.push_back(row.number);
    return out;
}

class SongSearchTest : public ::testing::Test {
  protected:
    SongRowList list;
    RecordingButtons buttons;
    // sourceWord turns this text into "qq", which is why the request bodies carry type=qq.
    const std::string qq = text::systemTexts().sourceQq;
};

TEST_F(SongSearchTest, Page1ClearsAndLaterPagesAppendNumberedRows) {
    FakeHttpServer service([](const RecordedRequest& r) {
        // A page-2 request gets songs 11 to 20 and any other request gets songs 1 to 10.
        return ok(reply(r.body.find("page=2") != std::string::npos ? 11 : 1, 10));
    });
    SongSearch search(service.hostPort(), list, buttons);
    // If page 1 did not clear the list, this row would stay and the list would hold 21 rows.
    list.append({SongRow{}});  // an earlier search's row
    SearchOutcome first = search.run({qq, gbk("歌"), 1});
    EXPECT_TRUE(first.answered);
    EXPECT_EQ(first.songs, 10);
    EXPECT_EQ(search.run({qq, gbk("歌"), 2}).songs, 10);

    std::vector<SongRow> rows = list.rows();
    ASSERT_EQ(rows.size(), 20u);
    std::vector<std::string> expected;
    for (int n = 1; n <= 20; ++n) expected.push_back(std::to_string(n));
    EXPECT_EQ(numbers(rows), expected);
    EXPECT_EQ(rows[0], (SongRow{"1", gbk("歌 1"), gbk("歌手"), "[00:00.00]la", "http://h/1.mp3",
                                "http://pic/1.jpg"}));
    EXPECT_EQ(rows[19].title, gbk("歌 20"));
    // Both buttons off during each run; after a full page both on.
    EXPECT_THAT(buttons.calls(), ElementsAre("search off", "more off", "search on", "more on",
                                             "search off", "more off", "search on", "more on"));
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The GBK name reaches the body as the percent-encoded UTF-8 bytes of the same character.
    EXPECT_EQ(requests[0].body, "input=%E6%AD%8C&filter=name&type=qq&page=1");
    EXPECT_EQ(requests[1].body, "input=%E6%AD%8C&filter=name&type=qq&page=2");
}

TEST_F(SongSearchTest, AShortPageLeavesMoreOff) {
    // Three songs is less than a full page of ten, so the more button stays off after the run.
    FakeHttpServer service([](const RecordedRequest&) { return ok(reply(1, 3)); });
    SongSearch(service.hostPort(), list, buttons).run({qq, "a", 1});
    EXPECT_EQ(list.rows().size(), 3u);
    EXPECT_THAT(buttons.calls(), ElementsAre("search off", "more off", "search on", "more off"));
}

TEST_F(SongSearchTest, NullFields) {
    std::string body = R"({"data":[{"title":"\u6674\u5929","author":"A","lrc":null,"url":null,)"
                       R"("pic":null},{"title":"Null, null, and more","author":"B","lrc":"x",)"
                       R"("url":"u","pic":"p"}]})";
    FakeHttpServer service([&](const RecordedRequest&) { return ok(body); });
    SongSearch(service.hostPort(), list, buttons).run({qq, "a", 1});
    std::vector<SongRow> rows = list.rows();
    ASSERT_EQ(rows.size(), 2u);  // the null picture swallows nothing
    std::string placeholder(kNullFieldText);
    // The null lyrics and the null address show the placeholder text, while the null picture
    // becomes an empty text.
    EXPECT_EQ(rows[0], (SongRow{"1", gbk("晴天"), "A", placeholder, placeholder, ""}));
    EXPECT_EQ(rows[1], (SongRow{"2", "Null, null, and more", "B", "x", "u", "p"}));
}

TEST_F(SongSearchTest, AFailedRequestEmptiesPage1AndAddsNothingToLaterPages) {
    // closedPort gives a port where, as the expectations below show, the request gets no answer.
    SongSearch search("127.0.0.1:" + std::to_string(FakeHttpServer::closedPort()), list, buttons);
    list.append({SongRow{}, SongRow{}});
    // A failed later page leaves the two earlier rows in place; only a failed page 1 empties the
    // list.
    SearchOutcome later = search.run({qq, "a", 3});
    EXPECT_FALSE(later.answered);
    EXPECT_EQ(list.rows().size(), 2u);
    search.run({qq, "a", 1});
    EXPECT_TRUE(list.rows().empty());
    // The search button comes back after a failure too.
    EXPECT_THAT(buttons.calls(), ElementsAre("search off", "more off", "search on", "more off",
                                             "search off", "more off", "search on", "more off"));
}

TEST_F(SongSearchTest, EmptyNameAndUnknownSource) {
    FakeHttpServer service([](const RecordedRequest&) { return ok("[]"); });
    // Spotify is no known source, so the type is empty; "[]" holds no song, so the run counts as
    // answered with zero songs.
    SearchOutcome outcome = SongSearch(service.hostPort(), list, buttons).run({"Spotify", "", 1});
    EXPECT_TRUE(outcome.answered);
    EXPECT_EQ(outcome.songs, 0);
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].body, "input=&filter=name&type=&page=1");
    // The host is that of the URL and of the Host, Origin and Referer lines.
    std::vector<std::string> lines = service.requests()[0].headerLines;
    EXPECT_THAT(lines, ::testing::Contains("Host: " + service.hostPort()));
    EXPECT_THAT(lines, ::testing::Contains("Origin: http://" + service.hostPort()));
    EXPECT_THAT(lines, ::testing::Contains("Referer: http://" + service.hostPort() + "/music/so/"));
}

TEST_F(SongSearchTest, ThePageIsReadOnce) {
    // "更多" is clicked while the page-1 request is under way, changing the
    // very input the run was given: the run still fetched page 1 and clears
    // the list by page 1. A run that read the page again after the request
    // would keep the earlier row.
    SearchInput input{qq, "a", 1};
    FakeHttpServer service([&](const RecordedRequest&) {
        // The run switched the buttons off before it sent the request;
        // taking their lock orders this write after what the run read then.
        EXPECT_FALSE(buttons.calls().empty());
        // The input is captured by reference, so this write on the server's thread changes the
        // very object the run was handed.
        input.page = 2;
        return ok(reply(1, 2));
    });
    list.append({SongRow{}});
    SongSearch(service.hostPort(), list, buttons).run(input);
    // Rows numbered 1 and 2 with the earlier row gone show the run cleared the list, which it does
    // only for page 1.
    EXPECT_EQ(numbers(list.rows()), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(service.requests().at(0).body, "input=a&filter=name&type=qq&page=1");
}

TEST_F(SongSearchTest, OverlappingRunsNeverShareANumber) {
    FakeHttpServer service([](const RecordedRequest&) { return ok(reply(1, 10)); });
    SongSearch search(service.hostPort(), list, buttons);
    // Each run appends ten rows, in whatever order the two interleave; the numbers must still run
    // from 1 to 20 without a gap or a double.
    std::thread a([&] { search.run({qq, "a", 2}); });
    std::thread b([&] { search.run({qq, "a", 3}); });
    a.join();
    b.join();
    std::vector<std::string> expected;
    for (int n = 1; n <= 20; ++n) expected.push_back(std::to_string(n));
    EXPECT_EQ(numbers(list.rows()), expected);
}

TEST_F(SongSearchTest, AHostThatWouldForgeAHeaderIsNeverAsked) {
    FakeHttpServer service([](const RecordedRequest&) { return ok(reply(1, 1)); });
    SearchOutcome outcome =
        SongSearch(service.hostPort() + "\r\nX-Evil: 1", list, buttons).run({qq, "a", 1});
    EXPECT_FALSE(outcome.answered);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vellora::search

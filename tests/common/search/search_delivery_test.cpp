// SearchDelivery: search runs on their own threads report to a stub main
// thread, as the window's search page has them do.
#include "common/search/search_delivery.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_http_server.h"
#include "tests/support/stub_main_thread.h"

namespace vellora::search {
namespace {

using vellora::testing::FakeHttpServer;
using vellora::testing::RecordedRequest;
using vellora::testing::StubMainThread;

// What the main thread was told, one line a call; rows numbered as the list
// numbers them on appending.
class RecordingView : public SearchView {
  public:
    explicit RecordingView(const StubMainThread& main) : main_(main) {}
    void clearResults() override { record("clear"); }
    void appendResults(std::vector<SongRow> rows) override {
        for (SongRow& row : rows) {
            row.number = std::to_string(++listed_);
            record("row " + row.title);
        }
    }
    void setSearchEnabled(bool on) override { record(on ? "search on" : "search off"); }
    void setMoreEnabled(bool on) override { record(on ? "more on" : "more off"); }
    void searchEnded(const SearchInput& input, const SearchOutcome& outcome) override {
        record("ended " + input.songName + " " + std::to_string(outcome.songs));
    }
    std::vector<std::string> calls;  // main thread
    int offThread = 0;               // calls not made on the main thread

  private:
    void record(std::string call) {
        if (!main_.onThisThread()) ++offThread;
        calls.push_back(std::move(call));
    }
    const StubMainThread& main_;
    int listed_ = 0;
};

// The page's side: the delivery's wake posts its delivery to the main thread.
struct PageSide {
    StubMainThread main;
    RecordingView view{main};
    SearchDelivery delivery{[this] { main.post([this] { delivery.deliverTo(view); }); }};

    std::vector<std::string> calls() {
        std::vector<std::string> out;
        main.runAndWait([&] { out = view.calls; });
        return out;
    }
};

// Where `call` first stands in `calls`, or -1.
long indexOf(const std::vector<std::string>& calls, const std::string& call) {
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == call) return static_cast<long>(i);
    }
    return -1;
}

// A page of the service's reply: ten songs titled "NAME-n".
std::string reply(const std::string& name) {
    std::string songs;
    for (int n = 1; n <= 10; ++n) {
        if (!songs.empty()) songs += ",";
        songs += R"({"title":")" + name + "-" + std::to_string(n) +
                 R"(","author":"a","lrc":"","url":"http:\/\/h\/)" + std::to_string(n) +
                 R"(.mp3","pic":""})";
    }
    return R"({"data":[)" + songs + R"(],"code":200,"error":""})";
}

// The song name a recorded search asked for (ASCII names only).
std::string nameOf(const RecordedRequest& request) {
    size_t at = request.body.find("input=");
    size_t end = request.body.find('&', at);
    return request.body.substr(at + 6, end - at - 6);
}

// Runs that overlap, each on its own thread: every run's rows, buttons and
// end reach the main thread once, a run's own calls in its order, and the
// rows are numbered on without a gap or a double.
TEST(SearchDelivery, OverlappingRunsReachTheMainThreadWhole) {
    constexpr int kRuns = 6;
    FakeHttpServer service([](const RecordedRequest& r) {
        return FakeHttpServer::response("200 OK", "", reply(nameOf(r)));
    });
    PageSide page;
    SongSearch search(service.hostPort(), page.delivery, page.delivery);
    std::vector<std::thread> runs;
    for (int r = 0; r < kRuns; ++r) {
        runs.emplace_back([&, r] {
            SearchInput input{.sourceText = "QQ", .songName = "s" + std::to_string(r), .page = 2};
            page.delivery.ended(input, search.run(input));
        });
    }
    for (std::thread& run : runs) run.join();

    std::vector<std::string> calls = page.calls();
    page.main.runAndWait([&] { EXPECT_EQ(page.view.offThread, 0); });
    ASSERT_EQ(calls.size(), size_t{kRuns * (10 + 5)});  // rows, 4 button calls, the end
    EXPECT_EQ(indexOf(calls, "clear"), -1);             // page 2 appends
    for (int r = 0; r < kRuns; ++r) {
        std::string name = "s" + std::to_string(r);
        long first = indexOf(calls, "row " + name + "-1");
        long ended = indexOf(calls, "ended " + name + " 10");
        ASSERT_GE(first, 0) << name;
        ASSERT_GT(ended, first) << name;
        // A run's rows come in one piece, in their order.
        for (int n = 2; n <= 10; ++n) {
            EXPECT_EQ(calls[static_cast<size_t>(first + n - 1)],
                      "row " + name + "-" + std::to_string(n));
        }
    }
    // The last run to end leaves both buttons on.
    auto last = [&](const std::string& call) {
        long at = -1;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == call) at = static_cast<long>(i);
        }
        return at;
    };
    EXPECT_GT(last("search on"), last("search off"));
    EXPECT_GT(last("more on"), last("more off"));
}

// Many reporting threads at once, with no network in between: each
// thread's calls arrive once and in its order.
TEST(SearchDelivery, EachThreadsCallsArriveInItsOrder) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    PageSide page;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                SongRow row;
                row.title = std::to_string(t) + ":" + std::to_string(i);
                page.delivery.append({row});
                page.delivery.setMoreEnabled(i % 2 == 0);
            }
            page.delivery.ended({.sourceText = "", .songName = std::to_string(t), .page = 2},
                                {.answered = true, .songs = 0});
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::vector<std::string> calls = page.calls();
    ASSERT_EQ(calls.size(), size_t{kThreads * (2 * kRounds + 1)});
    std::map<int, int> next;
    for (const std::string& call : calls) {
        if (call.rfind("row ", 0) != 0) continue;
        int thread = std::stoi(call.substr(4));
        int round = std::stoi(call.substr(call.find(':') + 1));
        EXPECT_EQ(round, next[thread]++);
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(next[t], kRounds);
        EXPECT_GT(indexOf(calls, "ended " + std::to_string(t) + " 0"), 0);
    }
}

// A page that goes closes its delivery: later reports are dropped unseen.
TEST(SearchDelivery, AClosedDeliveryDropsReports) {
    PageSide page;
    page.delivery.setSearchEnabled(false);
    page.main.runAndWait([&] { page.delivery.close(); });
    std::thread late([&] { page.delivery.append({SongRow{}}); });
    late.join();
    EXPECT_EQ(page.calls(), (std::vector<std::string>{"search off"}));
}

}  // namespace
}  // namespace vellora::search

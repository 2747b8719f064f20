// The guests' web API over real HTTP: the library service answers on
// 127.0.0.1 with the API as its page handler, over a real queue, with a
// stub in place of the jukebox's main thread.
#include "web/guest_api.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/base/unique_fd.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"
#include "library/demo/demo_library.h"
#include "library/library_service.h"
#include "tests/library/running_io.h"
#include "tests/support/stub_main_thread.h"
#include "tests/support/temp_folder.h"

namespace vellora::web {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The operator key given to GuestApi; skip and remove requests send it as a Bearer token in
// Authorization.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// What one event stream has received so far, read on a thread of its own.
class StreamReader {
  public:
    StreamReader(int port, const std::string& cookie) : client_("127.0.0.1", port) {
        // A long read time-out keeps a quiet stream open through the test's waits.
        client_.set_read_timeout(30s);
        // The download runs on thread_ so the test can wait on text_. Each chunk is appended under
        // mutex_ and wakes waitFor, and returning false once stopping_ is set ends the stream.
        thread_ = std::thread([this, cookie] {
            client_.Get("/api/events", {{"Cookie", cookie}},
                        [this](const char* data, size_t length) {
                            std::lock_guard lock(mutex_);
                            text_.append(data, length);
                            arrived_.notify_all();
                            return !stopping_;
                        });
        });
    }
    ~StreamReader() {
        stopping_ = true;
        // stop breaks a Get blocked on the socket, so the join does not wait out the 30 s
        // time-out.
        client_.stop();
        thread_.join();
    }
    // Waits until the text received holds `part`; the text so far.
    bool waitFor(const std::string& part, std::chrono::seconds most = 10s) {
        std::unique_lock lock(mutex_);
        // True as soon as `part` appears in what has arrived, false once `most` passes without it.
        return arrived_.wait_for(lock, most, [&] { return text_.find(part) != std::string::npos; });
    }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

  private:
    httplib::Client client_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string text_;
    std::thread thread_;
};

class GuestApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(library::writeDemoLibrary(music_.path()));
        // A one-hour rescan interval keeps the index from being rebuilt during a test.
        library_.setRescanInterval(1h);
        // The API becomes the library service's page handler before start, so the first request
        // already reaches it.
        library_.setPageHandler(api_.handler());
        feed_->start();
        // Port 0 lets the service take a free port, read back through library_.port().
        ASSERT_TRUE(library_.start(music_.path(), "127.0.0.1", 0)) << library_.errorText();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", library_.port());
        // Waits up to 500 × 10 ms, five seconds, for the first index.
        for (int i = 0; i < 500 && !library_.index(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(library_.index());
        // An empty query lists the library's songs; their ids feed requestSong, which the tests
        // call for songs 0 to 4, hence at least five.
        songs_ = json::parse(get("/api/search?q=", guestA_)->body)["songs"];
        ASSERT_GE(songs_.size(), 5u);
    }
    void TearDown() override {
        feed_->stop();
        library_.stop();
    }

    // An empty cookie sends no Cookie header at all, as from a page never opened.
    httplib::Result get(const std::string& path, const std::string& cookie = {}) {
        return client_->Get(
            path, cookie.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", cookie}});
    }
    httplib::Result post(const std::string& path, const std::string& body,
                         httplib::Headers headers = {}) {
        return client_->Post(path, headers, body, "application/json");
    }
    httplib::Result requestSong(size_t song, const std::string& cookie,
                                const std::string& name = "x") {
        json body = {{"song", songs_[song]["id"]}, {"name", name}};
        return post("/api/requests", body.dump(), {{"Cookie", cookie}});
    }
    json state(const std::string& cookie) { return json::parse(get("/api/state", cookie)->body); }

    library::RunningIo io_;
    testing::StubMainThread mainThread_;
    testing::TempFolder music_;
    server::RequestQueue queue_;
    // library_ and feed_ run on io_'s context, and io_ is declared first so it outlives them.
    library::LibraryService library_{io_.context()};
    std::shared_ptr<EventHub> hub_ = std::make_shared<EventHub>();
    std::shared_ptr<GuestFeed> feed_ = std::make_shared<GuestFeed>(
        io_.context(), queue_, hub_, [this] { return library_.index(); });
    std::atomic<bool> jobOnMainThread_{false};
    // maxWaiting 3 is the share that makes a guest's fourth waiting request fail with 429. The
    // last argument is how the API hands jobs to the main thread, here mainThread_.
    GuestApi api_{queue_,
                  [this] { return library_.index(); },
                  hub_,
                  feed_,
                  {.maxWaiting = 3, .operatorKey = kKey},
                  [this](std::function<void()> job) {
                      mainThread_.post([this, job = std::move(job)] {
                          // Recorded before the job runs, so a test can check that a job the API
                          // handed over ran on the stub thread.
                          jobOnMainThread_ = mainThread_.onThisThread();
                          job();
                      });
                  }};
    std::unique_ptr<httplib::Client> client_;
    json songs_;
    // Two guests told apart only by their 32-character ids.
    const std::string guestA_ = "vellora_guest=" + std::string(32, 'a');
    const std::string guestB_ = "vellora_guest=" + std::string(32, 'b');
};

TEST_F(GuestApiTest, ThePageComesWithACookieAndAStrictPolicy) {
    httplib::Result page = get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // A first visit without a cookie is given one beginning vellora_guest=.
    EXPECT_EQ(page->get_header_value("Set-Cookie").rfind("vellora_guest=", 0), 0u);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
              std::string::npos);
    EXPECT_NE(page->body.find("<html"), std::string::npos);
    EXPECT_FALSE(get("/", guestA_)->has_header("Set-Cookie"));  // a known guest keeps the id
    EXPECT_EQ(get("/app.js")->status, 200);

    struct Case {
        std::string method, path;
        int status;
    } cases[] = {{"GET", "/nothing", 404},
                 {"GET", "/api/nothing", 404},
                 {"POST", "/", 405},
                 {"GET", "/api/requests", 405},
                 {"POST", "/api/state", 405}};
    // Unknown paths give 404 and known paths with the wrong method give 405, each with a JSON
    // error body.
    for (const Case& c : cases) {
        // POST cases send an empty JSON object as body.
        httplib::Result reply = c.method == "GET" ? get(c.path) : post(c.path, "{}");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status) << c.method << " " << c.path;
        EXPECT_TRUE(json::parse(reply->body).contains("error")) << reply->body;
    }
}

TEST_F(GuestApiTest, GuestsRequestLibrarySongsWithinTheirShare) {
    for (size_t song = 0; song < 3; ++song) {
        // The name has outer spaces and a control byte, which the requester shown below no longer
        // holds, while its tags stay as typed.
        httplib::Result taken = requestSong(song, guestA_, "  <b>小明</b>\x01 ");
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->status, 201) << taken->body;
    }
    httplib::Result refused = requestSong(3, guestA_);
    // A fourth waiting song from the same guest exceeds maxWaiting 3; the error text names that
    // limit.
    EXPECT_EQ(refused->status, 429);
    EXPECT_NE(json::parse(refused->body)["error"].get<std::string>().find("3"), std::string::npos);
    EXPECT_EQ(requestSong(3, guestB_)->status, 201);  // another guest has a share of his own

    json seen = state(guestA_);
    // Three rows from guest A and one from guest B.
    ASSERT_EQ(seen["queue"].size(), 4u);
    EXPECT_EQ(seen["queue"][0]["requester"], "<b>小明</b>");  // cleaned, kept as text
    EXPECT_EQ(seen["queue"][0]["title"], songs_[0]["title"]);
    EXPECT_EQ(seen["queue"][0]["duration"], songs_[0]["duration"]);
    EXPECT_EQ(seen["queue"][0]["mine"], true);
    // "mine" is judged by the reader's cookie: row 3 is B's, so A sees false and B sees true.
    EXPECT_EQ(seen["queue"][3]["mine"], false);
    EXPECT_EQ(state(guestB_)["queue"][3]["mine"], true);
    // The row holds the library's own address of the song: nothing a guest typed.
    EXPECT_EQ(queue_.cell(0, server::kColumnAddress)
                  .find("http://127.0.0.1:" + std::to_string(library_.port()) + "/music/song/" +
                        songs_[0]["id"].get<std::string>()),
              0u);

    // A song that starts playing no longer counts as waiting.
    queue_.setCell(0, server::kColumnState, text::systemTexts().playing);
    // With row 0 playing, A has two waiting songs, so a fifth request fits the share.
    EXPECT_EQ(requestSong(4, guestA_)->status, 201);

    struct Case {
        std::string body, cookie;
        int status;
    } cases[] = {
        {R"({"song":"0000000000000000"})", guestA_, 404},  // not in the library
        {R"({"song":"http://10.0.0.1/x.mp3"})", guestB_, 404},
        {R"({"name":"x"})", guestB_, 400},
        {"not json", guestB_, 400},
        {json{{"song", songs_[0]["id"]}}.dump(), "", 403},  // no cookie: open the page first
    };
    // Unknown song ids and addresses give 404, a missing song or a body that is not JSON gives
    // 400, and no cookie gives 403.
    for (const Case& c : cases) {
        httplib::Headers headers;
        if (!c.cookie.empty()) headers.emplace("Cookie", c.cookie);
        EXPECT_EQ(post("/api/requests", c.body, headers)->status, c.status) << c.body;
    }
    // None of the refused requests added a row: four earlier ones plus the one accepted after row
    // 0 began playing.
    EXPECT_EQ(queue_.rowCount(), 5);
}

TEST_F(GuestApiTest, SkipAndRemoveNeedTheKeyAndActOnTheirRowOnTheMainThread) {
    for (size_t song = 0; song < 3; ++song) ASSERT_EQ(requestSong(song, guestA_)->status, 201);
    json rows = state(guestA_)["queue"];
    uint64_t first = rows[0]["id"], second = rows[1]["id"], third = rows[2]["id"];
    // Row 0, the first request, is marked playing, so only it can be skipped.
    queue_.setCell(0, server::kColumnState, text::systemTexts().playing);
    httplib::Headers key{{"Authorization", std::string("Bearer ") + kKey}};
    auto body = [](uint64_t id) { return json{{"id", id}}.dump(); };

    // Without the header, or with a wrong token, both actions give 403, and the queue keeps its
    // three rows.
    for (const httplib::Headers& wrong :
         {httplib::Headers{}, httplib::Headers{{"Authorization", "Bearer nope"}}}) {
        EXPECT_EQ(post("/api/skip", body(first), wrong)->status, 403);
        EXPECT_EQ(post("/api/remove", body(second), wrong)->status, 403);
    }
    EXPECT_EQ(queue_.rowCount(), 3);

    EXPECT_EQ(post("/api/skip", body(second), key)->status, 409);  // it does not play
    // Remove takes a waiting row; the flag checked next shows its job went through mainThread_.
    EXPECT_EQ(post("/api/remove", body(second), key)->status, 200);
    EXPECT_TRUE(jobOnMainThread_);
    EXPECT_EQ(post("/api/remove", body(second), key)->status, 404);  // gone already
    // Skipping the playing row removes it, which leaves only the third request.
    EXPECT_EQ(post("/api/skip", body(first), key)->status, 200);
    ASSERT_EQ(queue_.rowCount(), 1);
    EXPECT_EQ(queue_.head(1).rows[0].id, third);
    // A body without an id gives 400.
    EXPECT_EQ(post("/api/skip", "{}", key)->status, 400);
}

TEST_F(GuestApiTest, TheEventStreamStartsWithTheStateAndFollowsIt) {
    StreamReader reader(library_.port(), guestA_);
    // The stream opens with a queue event of the current, empty, state.
    ASSERT_TRUE(reader.waitFor("event: queue\ndata: {\"queue\":[],\"queueLength\":0}\n\n"));
    ASSERT_EQ(requestSong(0, guestA_)->status, 201);
    // A request then sends a fresh queue event holding A's own row.
    ASSERT_TRUE(reader.waitFor("\"mine\":true}],\"queueLength\":1}"));

    queue_.setCell(0, server::kColumnState, text::systemTexts().playing);
    ASSERT_TRUE(reader.waitFor("event: playing\ndata: {"));
    // tellPosition(12.5, 200.0) becomes a position event carrying both numbers.
    feed_->tellPosition(12.5, 200.0);
    ASSERT_TRUE(reader.waitFor("event: position\ndata: {\"duration\":200.0,\"position\":12.5}"));

    // A second page opened later starts from the same state, playing song included.
    StreamReader late(library_.port(), guestB_);
    ASSERT_TRUE(late.waitFor("\"mine\":false}],\"queueLength\":1}"));
    EXPECT_NE(late.text().find("event: playing"), std::string::npos);
    // Both readers' streams are open at the hub.
    EXPECT_EQ(hub_->streamCount(), 2u);
}

TEST_F(GuestApiTest, AReaderThatNeverReadsHoldsNobodyBack) {
    // A browser that opens the stream and then reads nothing: its socket's
    // buffers fill, and its stream keeps only the latest event of a kind.
    UniqueFd stuck(::socket(AF_INET, SOCK_STREAM, 0));
    // A 4096-byte receive buffer makes the unread socket fill after little data.
    int small = 4096;
    ::setsockopt(stuck.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(library_.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(stuck.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A bare request without a cookie, after which this socket reads nothing.
    std::string head = "GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(stuck.get(), head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));

    StreamReader reader(library_.port(), guestB_);
    ASSERT_TRUE(reader.waitFor("event: queue"));
    std::string title(200, 't');
    // 3000 rows with 200-character titles make each queue event large, far beyond what the stuck
    // socket can take.
    for (int i = 0; i < 3000; ++i) queue_.appendRow("r", title, "u");
    // The reading stream still reaches the final length while the other is stuck.
    EXPECT_TRUE(reader.waitFor("\"queueLength\":3000}"));
    // The stuck stream is not closed; both still count.
    EXPECT_EQ(hub_->streamCount(), 2u);
}

}  // namespace
}  // namespace vellora::web

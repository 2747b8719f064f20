// vellora-server --headless as a user runs it: a real process, real TCP
// clients on 127.0.0.1, its event lines on stdout, ended by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <map>

#include "common/messaging/erpc_client.h"
#include "common/messaging/frame_codec.h"
#include "common/messaging/message_packet.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/media_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_audio.h"

namespace asio = boost::asio;

namespace vellora {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;

std::string serverBinary;
std::string cliBinary;

int portOf(const std::string& listeningLine) {
    return std::stoi(listeningLine.substr(listeningLine.find('\t') + 1));
}

std::string request(const std::string& titleUtf8, const std::string& address) {
    messaging::MessagePacket p;
    p.append(text::systemTexts().songRequest);
    p.append(text::utf8ToGbk(titleUtf8));
    p.append(address);
    return p.pack();
}

std::string framed(const std::string& packet) {
    std::string frame;
    messaging::appendFrame(frame, packet);
    return frame;
}

TEST(HeadlessServer, QueuesRequestsAndStopsOnSignal) {
    ChildProcess server(serverBinary, {"--headless", "--library-port", "0", "--port", "0"});
    auto listening = server.waitForLine("listening\t", 10s);
    ASSERT_TRUE(listening);
    int port = portOf(*listening);

    messaging::ERPCClient first, second;
    ASSERT_TRUE(first.connect(port, "127.0.0.1", [](const messaging::ClientEvent&) {}));
    ASSERT_TRUE(second.connect(port, "", [](const messaging::ClientEvent&) {}));  // this machine
    // Each step: who sends which messages, and the line the server then logs.
    struct Step {
        messaging::ERPCClient& sender;
        std::vector<std::string> messages;
        std::string logged;
    } steps[] = {
        {first,
         {request("晴天", "http://music.example/1.mp3")},
         "queued\t1\t1\t晴天\thttp://music.example/1.mp3"},
        // Junk is dropped; a line break or tab in a title cannot forge a line
        // or a field.
        {second,
         {"not a packet at all", request("tab\tand\nnewline", "http://x/2")},
         "queued\t2\t2\ttab and newline\thttp://x/2"},
        {first, {request("again", "http://x/3")}, "queued\t3\t1\tagain\thttp://x/3"},
    };
    for (Step& step : steps) {
        for (const std::string& message : step.messages) ASSERT_TRUE(step.sender.send(message));
        EXPECT_EQ(server.waitForLine("queued\t", 10s), step.logged);
    }

    EXPECT_EQ(server.stop(SIGTERM, 10s), 0);
}

TEST(HeadlessServer, ARequestPastTheQueueCapIsDroppedWithAWarning) {
    ChildProcess server(serverBinary,
                        {"--headless", "--library-port", "0", "--port", "0", "--max-queue", "1"});
    auto listening = server.waitForLine("listening\t", 10s);
    ASSERT_TRUE(listening);
    messaging::ERPCClient client;
    ASSERT_TRUE(client.connect(portOf(*listening), "", [](const messaging::ClientEvent&) {}));
    ASSERT_TRUE(client.send(request("one", "http://x/1")));
    ASSERT_TRUE(client.send(request("two", "http://x/2")));
    EXPECT_EQ(server.waitForLine("queued\t", 10s), "queued\t1\t1\tone\thttp://x/1");
    EXPECT_EQ(server.waitForLine("warning\t", 10s),
              "warning\trequest of client 1 dropped: the queue is full (1 rows, --max-queue)");
    EXPECT_EQ(server.stop(SIGTERM, 10s), 0);
}

// Reads a watcher's lines until `last`; fails on a time-out.
std::vector<std::string> linesUntil(ChildProcess& watcher, const std::string& last) {
    std::vector<std::string> lines;
    while (auto line = watcher.readLine(15s)) {
        lines.push_back(*line);
        if (*line == last) return lines;
    }
    ADD_FAILURE() << "no line '" << last << "'";
    return lines;
}

TEST(HeadlessServer, PlaysRequestsOneAfterTheOtherAndAnnouncesThem) {
    // Long enough for position messages on any tick phase: a position goes out
    // from "00:01" on, and the song ends a little before its nominal length.
    testing::MediaServer media(
        {{"/one.wav", testing::makeWav(4.5)}, {"/two.wav", testing::makeWav(4.5)}});
    ChildProcess server(serverBinary,
                        {"--headless", "--library-port", "0", "--port", "0", "--audio", "null"});
    auto listening = server.waitForLine("listening\t", 10s);
    ASSERT_TRUE(listening);
    // The web page's addresses come next, and the operator's last.
    ASSERT_TRUE(server.waitForLine("operator\t", 10s));
    std::string address = "127.0.0.1:" + std::to_string(portOf(*listening));
    std::vector<std::unique_ptr<ChildProcess>> watchers;
    for (int i = 0; i < 2; ++i) {
        watchers.push_back(std::make_unique<ChildProcess>(
            cliBinary, std::vector<std::string>{"watch", "--server", address, "--timeout", "60"},
            true));
        ASSERT_TRUE(watchers.back()->waitForLine("watching ", 10s));
    }

    messaging::ERPCClient client;
    ASSERT_TRUE(client.connect(portOf(*listening), "", [](const messaging::ClientEvent&) {}));
    // A request while nothing plays starts at once; the next one waits its turn.
    std::vector<std::string> log;
    ASSERT_TRUE(client.send(request("第一首", media.url("/one.wav"))));
    while (auto line = server.readLine(10s)) {
        log.push_back(*line);
        if (*line == "started\t第一首") break;
    }
    ASSERT_TRUE(client.send(request("two", media.url("/two.wav"))));

    for (auto& watcher : watchers) {
        auto lines = linesUntil(*watcher, "当前播放\ttwo");
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "当前播放\t第一首");
        for (size_t i = 1; i + 1 < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind("播放位置\t00:0", 0), 0u) << lines[i];
        }
    }
    // The finished first row leaves the queue in the tick that starts the second.
    while (auto line = server.readLine(10s)) {
        log.push_back(*line);
        if (*line == "started\ttwo") break;
    }
    std::string url1 = media.url("/one.wav");
    EXPECT_EQ(log, (std::vector<std::string>{"queued\t1\t3\t第一首\t" + url1, "started\t第一首",
                                             "queued\t2\t3\ttwo\t" + media.url("/two.wav"),
                                             "ended\t" + url1 + "\tfinished",
                                             "removed\t1\t3\t第一首\t" + url1, "started\ttwo"}));
    EXPECT_EQ(server.stop(SIGTERM, 10s), 0);
}

// Reads lines until each prefix has been seen; returns the first line of each.
std::map<std::string, std::string> linesStartingWith(ChildProcess& process,
                                                     std::vector<std::string> prefixes) {
    std::map<std::string, std::string> found;
    while (found.size() < prefixes.size()) {
        auto line = process.readLine(15s);
        if (!line) break;
        for (const std::string& prefix : prefixes) {
            if (line->rfind(prefix, 0) == 0 && !found.count(prefix)) found[prefix] = *line;
        }
    }
    return found;
}

std::string runCli(const std::vector<std::string>& args) {
    ChildProcess cli(cliBinary, args);
    std::string out;
    while (auto line = cli.readLine(15s)) out += *line + "\n";
    EXPECT_EQ(cli.wait(15s), 0);
    return out;
}

// Where guests join is told once at start: the web page on each LAN
// address, and the operator's page with the key that the data directory
// keeps, readable by its owner only, from one start to the next.
TEST(HeadlessServer, AnnouncesTheWebPageAndKeepsItsOperatorKey) {
    testing::TempFolder data;
    std::string key;
    for (int start = 0; start < 2; ++start) {
        ChildProcess server(serverBinary, {"--headless", "--port", "0", "--library-port", "0",
                                           "--audio", "null", "--data-dir", data.path().string()});
        auto lines = linesStartingWith(server, {"library\t", "web\t", "operator\t"});
        ASSERT_EQ(lines.size(), 3u);
        std::string port = std::to_string(portOf(lines["library\t"]));
        EXPECT_TRUE(lines["web\t"].starts_with("web\thttp://")) << lines["web\t"];
        EXPECT_TRUE(lines["web\t"].ends_with(":" + port + "/")) << lines["web\t"];
        size_t at = lines["operator\t"].find("/#key=");
        ASSERT_NE(at, std::string::npos) << lines["operator\t"];
        std::string shown = lines["operator\t"].substr(at + 6);
        EXPECT_EQ(shown.size(), 64u);
        if (start == 1) {
            EXPECT_EQ(shown, key);  // kept, not made anew
        }
        key = shown;
    }
    std::filesystem::path file = data.path() / "operator.key";
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A listener's whole path: search the server's library, request what was
// found, hear it announced.
TEST(HeadlessServer, ServesItsLibraryToSearchesAndPlaysWhatWasFound) {
    testing::TempFolder music;
    for (const char* name : {"周杰伦 - 晴天.wav", "nested/Band - Other Song.wav"}) {
        music.write(name, testing::makeWav(3.5));
    }
    ChildProcess server(serverBinary, {"--headless", "--port", "0", "--audio", "null", "--library",
                                       music.path().string(), "--library-port", "0"});
    auto lines = linesStartingWith(server, {"listening\t", "library\t", "indexed\t"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines["indexed\t"].rfind("indexed\t2\t", 0), 0u) << lines["indexed\t"];
    std::string port = std::to_string(portOf(lines["listening\t"]));
    std::string libraryPort = std::to_string(portOf(lines["library\t"]));

    std::string found = runCli({"search", "--service", "127.0.0.1:" + libraryPort, "晴天"});
    // #, title, singer, lyrics, address, picture
    std::vector<std::string> row;
    for (size_t at = 0;;) {
        size_t tab = found.find_first_of("\t\n", at);
        row.push_back(found.substr(at, tab - at));
        if (tab == std::string::npos || found[tab] == '\n') break;
        at = tab + 1;
    }
    ASSERT_EQ(row.size(), 6u) << found;
    EXPECT_EQ(row[0], "1");
    EXPECT_EQ(row[1], "晴天");
    EXPECT_EQ(row[2], "周杰伦");
    EXPECT_EQ(row[4].rfind("http://127.0.0.1:" + libraryPort + "/", 0), 0u) << row[4];

    ChildProcess watcher(cliBinary, {"watch", "--server", "127.0.0.1:" + port, "--count", "1"},
                         true);
    ASSERT_TRUE(watcher.waitForLine("watching ", 10s));
    runCli({"request", "--server", "127.0.0.1:" + port, row[1], row[4]});
    auto announced = watcher.readLine(15s);
    ASSERT_TRUE(announced);
    EXPECT_EQ(*announced, "当前播放\t晴天");
    EXPECT_EQ(server.waitForLine("started\t", 10s), "started\t晴天");
    EXPECT_EQ(server.stop(SIGTERM, 10s), 0);
}

// The server in a process of its own, so that running out of descriptors
// touches nothing else (the sanitizers' runtimes need descriptors too).
TEST(HeadlessServer, OutOfDescriptorsItPausesAcceptingAndRecovers) {
    ChildProcess server(serverBinary, {"--headless", "--library-port", "0", "--port", "0"});
    auto listening = server.waitForLine("listening\t", 10s);
    ASSERT_TRUE(listening);
    auto port = static_cast<uint16_t>(portOf(*listening));
    size_t open = 0;
    for ([[maybe_unused]] const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(server.pid()) + "/fd")) {
        ++open;
    }
    rlimit saved;
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, nullptr, &saved), 0);
    rlimit full = saved;
    full.rlim_cur = open + 1;  // room for one more connection
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, &full, nullptr), 0);

    asio::io_context io;
    std::vector<asio::ip::tcp::socket> clients;
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back(io);
        clients.back().connect({asio::ip::address_v4::loopback(), port});
    }
    auto paused = server.waitForLine("warning\tcannot accept connections", 10s);
    ASSERT_TRUE(paused);
    EXPECT_NE(paused->find("pausing for 100 ms"), std::string::npos) << *paused;

    // Room again: the connections that waited are taken, the last one too.
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, &saved, nullptr), 0);
    asio::write(clients.back(), asio::buffer(framed(request("late", "http://x/late"))));
    EXPECT_EQ(server.waitForLine("queued\t", 10s), "queued\t1\t4\tlate\thttp://x/late");
    EXPECT_EQ(server.stop(SIGTERM, 10s), 0);
}

TEST(HeadlessServer, SigintEndsItCleanlyWithClientsConnected) {
    ChildProcess server(serverBinary, {"--headless", "--library-port", "0", "--port", "0"});
    auto listening = server.waitForLine("listening\t", 10s);
    ASSERT_TRUE(listening);
    messaging::ERPCClient client;
    ASSERT_TRUE(client.connect(portOf(*listening), "", [](const messaging::ClientEvent&) {}));
    EXPECT_EQ(server.stop(SIGINT, 10s), 0);
}

// Its log on a pipe that nobody reads: the pipe and the log's own queue
// fill up, yet requests are still taken, songs still start and are
// announced, and a quit signal still ends it.
TEST(HeadlessServer, ALogNobodyReadsFreezesNothing) {
    ChildProcess server(serverBinary,
                        {"--headless", "--library-port", "0", "--port", "0", "--audio", "null"});
    auto listening = server.waitForLine("listening\t", 10s);
    ASSERT_TRUE(listening);
    std::string address = "127.0.0.1:" + std::to_string(portOf(*listening));
    // From here on nobody reads the log. Each request logs a line of ~230
    // bytes: 6,000 are far more than a pipe (64 KiB) and the log's queue
    // (4,096 lines) hold. The addresses are refused at once, so each tick
    // starts and announces the next row.
    messaging::ERPCClient flood;
    ASSERT_TRUE(flood.connect(portOf(*listening), "", [](const messaging::ClientEvent&) {}));
    for (int i = 0; i < 6000; ++i) {
        if (!flood.send(request(std::string(200, 'x'), "not-a-web-address/" + std::to_string(i)))) {
            break;
        }
    }
    ChildProcess watcher(cliBinary,
                         {"watch", "--server", address, "--count", "1", "--timeout", "20"}, true);
    ASSERT_TRUE(watcher.waitForLine("watching ", 10s));
    auto heard = watcher.readLine(20s);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->rfind("当前播放\t" + std::string(200, 'x'), 0), 0u) << *heard;
    // A bound only against a hang: the server quits within 2 s by design.
    EXPECT_EQ(server.stop(SIGTERM, 10s), 0);
}

TEST(HeadlessServer, TakenPortAndBadArgumentsFailClearly) {
    asio::io_context io;
    asio::ip::tcp::acceptor taken(io, {asio::ip::address_v4::any(), 0});
    std::string port = std::to_string(taken.local_endpoint().port());
    struct Case {
        std::vector<std::string> args;
        std::string says;
        int status;
    } cases[] = {
        {{"--headless", "--library-port", "0", "--port", port}, "cannot listen on port " + port, 1},
        {{"--headless", "--library-port", "0", "--port", "0", "--library", "/no/such/folder"},
         "music library",
         1},
        {{"--headless", "--library-port", "0", "--port", "http"}, "--port", 2},
    };
    for (const Case& c : cases) {
        ChildProcess server(serverBinary, c.args, true);
        auto error = server.readLine(10s);
        ASSERT_TRUE(error) << c.says;
        EXPECT_NE(error->find(c.says), std::string::npos) << *error;
        EXPECT_EQ(server.wait(10s), c.status) << c.says;
    }
}

// The same program with its window, on the offscreen platform: the same
// start, requests and playing, and a quit signal ends it in order, the port
// released; a port taken leaves the window running and says so on stderr.
TEST(WindowedServer, PlaysRequestsAndEndsCleanlyOnSignal) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::MediaServer media({{"/a.wav", testing::makeWav(20)}});
    ChildProcess server(serverBinary, {"--port", "0", "--audio", "null"});
    auto listening = server.waitForLine("listening\t", 10s);
    ASSERT_TRUE(listening);
    int port = portOf(*listening);
    messaging::ERPCClient client;
    ASSERT_TRUE(client.connect(port, "127.0.0.1", [](const messaging::ClientEvent&) {}));
    ASSERT_TRUE(client.send(request("一首歌", media.url("/a.wav"))));
    EXPECT_TRUE(server.waitForLine("queued\t", 10s));
    EXPECT_EQ(server.waitForLine("started\t", 10s), "started\t一首歌");
    EXPECT_EQ(server.stop(SIGTERM, 10s), 0);

    asio::io_context io;
    asio::ip::tcp::acceptor again(io);
    boost::system::error_code error;
    again.open(asio::ip::tcp::v4(), error);
    // The client's connection may linger in TIME_WAIT; a listener may not.
    again.set_option(asio::socket_base::reuse_address(true), error);
    again.bind({asio::ip::address_v4::any(), static_cast<unsigned short>(port)}, error);
    EXPECT_FALSE(error) << "the port stays taken: " << error.message();
}

TEST(WindowedServer, ATakenPortLeavesTheWindowRunning) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    asio::io_context io;
    asio::ip::tcp::acceptor taken(io, {asio::ip::address_v4::any(), 0});
    std::string port = std::to_string(taken.local_endpoint().port());
    ChildProcess server(serverBinary, {"--port", port, "--audio", "null"}, true);
    auto error = server.waitForLine("vellora-server: cannot listen on port " + port, 10s);
    EXPECT_TRUE(error);
    EXPECT_EQ(server.wait(1500ms), -1);  // still running: the window stays
    EXPECT_EQ(server.stop(SIGINT, 10s), 0);
}

TEST(WindowedServer, ScreenshotsOfEachPage) {
    testing::TempFolder folder;
    for (const char* page : {"0", "1", "2"}) {
        std::string file = (folder.path() / (std::string("page") + page + ".png")).string();
        ChildProcess shot(serverBinary, {"--screenshot", file, "--page", page});
        EXPECT_EQ(shot.wait(20s), 0) << page;
        std::FILE* png = std::fopen(file.c_str(), "rb");
        ASSERT_TRUE(png) << file;
        char magic[8] = {};
        EXPECT_EQ(std::fread(magic, 1, 8, png), 8u);
        std::fclose(png);
        EXPECT_EQ(std::string(magic, 4), "\x89PNG");
    }
}

// --screenshot-rows: the server serves as usual, and draws its window once
// the requests that clients send are queued and the first plays.
TEST(WindowedServer, AScreenshotWaitsForTheRequestsAsked) {
    testing::MediaServer media({{"/song.wav", testing::makeWav(30)}});
    testing::TempFolder folder;
    std::string file = (folder.path() / "queue.png").string();
    ChildProcess shot(serverBinary, {"--screenshot", file, "--screenshot-rows", "2", "--port", "0",
                                     "--audio", "null"});
    auto listening = shot.waitForLine("listening\t", 10s);
    ASSERT_TRUE(listening);
    messaging::ERPCClient client;
    ASSERT_TRUE(
        client.connect(portOf(*listening), "127.0.0.1", [](const messaging::ClientEvent&) {}));
    ASSERT_TRUE(client.send(request("晴天", media.url("/song.wav"))));
    EXPECT_EQ(shot.wait(1500ms), -1);  // one row is not two: it waits
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(client.send(request("稻香", media.url("/song.wav"))));
    EXPECT_EQ(shot.wait(20s), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(media.requests("/song.wav"), 0);  // the first played
}

}  // namespace
}  // namespace vellora

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PATH-TO-vellora-server PATH-TO-vellora-cli\n", argv[0]);
        return 2;
    }
    vellora::serverBinary = argv[1];
    vellora::cliBinary = argv[2];
    return RUN_ALL_TESTS();
}

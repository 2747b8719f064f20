// The whole road with the real programs, each in a process of its own: a
// headless vellora-server with a music library, listeners' vellora-cli runs
// (search, request, watch), a vellora-client window on the offscreen
// platform, and what happens to them when the server restarts or a client
// is killed. Every process is stopped when its test ends, failed or not.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "client/song_lists.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/jukebox_under_test.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_audio.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::JukeboxUnderTest;
using testing::TempFolder;

struct CliRun {
    int status;
    std::vector<std::string> lines;  // stdout, and stderr when asked
};

CliRun cli(const std::vector<std::string>& args, bool withStderr = false) {
    ChildProcess child(VELLORA_CLI, args, withStderr);
    CliRun run{-1, {}};
    while (auto line = child.readLine(15s)) run.lines.push_back(*line);
    run.status = child.wait(15s);
    return run;
}

// A line's tab-separated fields, empty ones included.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    for (size_t at = 0;; ++at) {
        size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab - at));
        if (tab == std::string::npos) return out;
        at = tab;
    }
}

std::string address(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

// A watcher's "当前播放" titles until it has `count` of them (positions are
// passed over), or the time-out.
std::vector<std::string> announced(ChildProcess& watcher, size_t count) {
    std::vector<std::string> titles;
    const std::string nowPlaying = "当前播放\t";
    while (titles.size() < count) {
        auto line = watcher.readLine(20s);
        if (!line) break;
        if (line->starts_with(nowPlaying)) titles.push_back(line->substr(nowPlaying.size()));
    }
    return titles;
}

// Whether process `pid` holds an established TCP connection to `port` on
// this machine, as the kernel lists them.
bool connectedTo(pid_t pid, int port) {
    std::set<std::string> sockets;
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (target.starts_with("socket:[")) sockets.insert(target.substr(8, target.size() - 9));
    }
    char remotePort[8];
    std::snprintf(remotePort, sizeof remotePort, ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (state == "01" && remote.ends_with(remotePort) && sockets.count(inode)) return true;
        }
    }
    return false;
}

// Waits until `client` is connected to `port`, or is not; false when that
// does not come within 20 s (the client waits up to 2 s between attempts
// at first).
bool waitUntilConnected(ChildProcess& client, int port, bool connected = true) {
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
        if (connectedTo(client.pid(), port) == connected) return true;
    }
    return false;
}

// A port on 127.0.0.1 where nothing listens: connecting is refused at once.
int closedPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::address_v4::loopback(), 0});
    return probe.local_endpoint().port();
}

// Three songs of two seconds, named "Artist - Title" as the library reads them.
void writeThreeSongs(const TempFolder& music) {
    for (const char* name : {"乐队甲 - 晨光.wav", "乐队乙 - 晚风.wav", "乐队丙 - 星河.wav"}) {
        music.write(name, testing::makeWav(2.0));
    }
}

// Several listeners, each in its own vellora-cli: each searches the library
// and requests the song it found; every watcher hears each song start, in
// the order requested.
TEST(Road, ListenersSearchRequestAndHearEverySongInOrder) {
    TempFolder music;
    writeThreeSongs(music);
    JukeboxUnderTest jukebox(music.path());
    std::vector<std::unique_ptr<ChildProcess>> watchers;
    for (int i = 0; i < 3; ++i) {
        watchers.push_back(std::make_unique<ChildProcess>(
            VELLORA_CLI,
            std::vector<std::string>{"watch", "--server", address(jukebox.port()), "--timeout",
                                     "60"},
            true));
        ASSERT_TRUE(watchers.back()->waitForLine("watching ", 10s));
    }

    const std::vector<std::string> titles = {"晨光", "晚风", "星河"};
    for (const std::string& title : titles) {
        CliRun found = cli({"search", "--service", address(jukebox.libraryPort()), title});
        ASSERT_EQ(found.status, 0) << title;
        ASSERT_EQ(found.lines.size(), 1u) << title;
        std::vector<std::string> row = fields(found.lines[0]);  // #, title, singer, lrc, url, pic
        ASSERT_EQ(row.size(), 6u) << found.lines[0];
        ASSERT_EQ(row[1], title);
        EXPECT_EQ(cli({"request", "--server", address(jukebox.port()), row[1], row[4]}).status, 0);
        // One at a time, so that the queue's order is the order asked.
        EXPECT_NE(jukebox.waitForLine("queued\t").find("\t" + title + "\t"), std::string::npos);
    }
    for (auto& watcher : watchers) EXPECT_EQ(announced(*watcher, 3), titles);
    EXPECT_EQ(jukebox.stop(), 0);
}

// The server stops and comes back on its port while a watcher and a client
// window are connected: the watcher is told the connection ended, the
// window connects again by itself, and the client's lists (written by
// vellora-cli beside the window) are all there, across the window's
// restart too.
TEST(Road, AServerRestartIsSeenAndTheClientsListsOutliveItAndTheClient) {
    TempFolder music;
    TempFolder data;
    writeThreeSongs(music);
    auto jukebox = std::make_unique<JukeboxUnderTest>(music.path());
    const int port = jukebox->port();
    JukeboxUnderTest::pointClientAt(data.path(), port, jukebox->libraryPort());
    const std::string dataDir = data.path().string();
    auto request = [&](const std::string& title, const std::string& singer) {
        CliRun found = cli({"search", "--service", address(jukebox->libraryPort()), title});
        ASSERT_EQ(found.lines.size(), 1u) << title;
        CliRun sent = cli({"request", "--server", address(port), "--history", "--singer", singer,
                           "--data-dir", dataDir, title, fields(found.lines[0])[4]},
                          true);
        EXPECT_EQ(sent.status, 0) << title;
    };
    request("晨光", "乐队甲");
    request("晚风", "乐队乙");

    ChildProcess watcher(VELLORA_CLI, {"watch", "--server", address(port)}, true);
    ASSERT_TRUE(watcher.waitForLine("watching ", 10s));
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto window = std::make_unique<ChildProcess>(
        VELLORA_CLIENT, std::vector<std::string>{"--data-dir", dataDir}, true);
    ASSERT_TRUE(waitUntilConnected(*window, port));

    EXPECT_EQ(jukebox->stop(), 0);
    EXPECT_TRUE(watcher.waitForLine("vellora-cli watch: the server closed the connection", 10s));
    EXPECT_EQ(watcher.wait(10s), 1);
    EXPECT_TRUE(waitUntilConnected(*window, port, false));
    jukebox = std::make_unique<JukeboxUnderTest>(music.path(), port);
    EXPECT_TRUE(waitUntilConnected(*window, port));

    // The window killed and started again: it connects again, and the
    // lists are as stored, a request of the new server's run among them.
    window->stop(SIGKILL, 10s);
    request("星河", "乐队丙");
    window = std::make_unique<ChildProcess>(VELLORA_CLIENT,
                                            std::vector<std::string>{"--data-dir", dataDir}, true);
    EXPECT_TRUE(waitUntilConnected(*window, port));
    CliRun history = cli({"history", "--data-dir", dataDir});
    EXPECT_EQ(history.status, 0);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : history.lines) rows.push_back(fields(line));
    ASSERT_EQ(rows.size(), 3u);
    const char* expected[][3] = {
        {"1", "晨光", "乐队甲"}, {"2", "晚风", "乐队乙"}, {"3", "星河", "乐队丙"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_GE(rows[i].size(), 4u);
        EXPECT_EQ(rows[i][0], expected[i][0]);
        EXPECT_EQ(rows[i][1], expected[i][1]);
        EXPECT_EQ(rows[i][2], expected[i][2]);
        EXPECT_TRUE(rows[i][3].starts_with("http://127.0.0.1:")) << rows[i][3];
    }
    window->stop(SIGKILL, 10s);
    EXPECT_EQ(jukebox->stop(), 0);
}

// `vellora-cli request --history` killed at random moments, the list save
// among them: the history file is always one whole list (bytes exactly as
// its rows encode, rows numbered 1, 2, ... in the order added), it holds
// every row whose writer finished, and vellora-cli reads it.
TEST(Road, AListSaveKilledAtAnyMomentLeavesAWholeList) {
    TempFolder data;
    const std::string dataDir = data.path().string();
    const std::string nowhere = address(closedPort());  // the request itself fails at once
    const std::filesystem::path file = data.path() / text::SystemFileNames::history;
    std::mt19937 random(20261213);
    std::vector<int> finished;  // the writers that ended by themselves
    int killed = 0;
    size_t stored = 0;  // rows in the file after the last writer
    for (int n = 0; n < 60; ++n) {
        ChildProcess writer(VELLORA_CLI,
                            {"request", "--server", nowhere, "--history", "--data-dir", dataDir,
                             "song-" + std::to_string(n), "http://x/" + std::to_string(n)},
                            true);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        if (writer.stop(SIGKILL, 10s) == 1) {
            finished.push_back(n);
        } else {
            ++killed;
        }

        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<client::SongRow> rows = client::decodeSongList(bytes);
        ASSERT_EQ(client::encodeSongList(rows), bytes) << "a damaged list after writer " << n;
        int last = -1;
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].number, std::to_string(i + 1)) << "after writer " << n;
            int which = std::stoi(rows[i].title.substr(5));
            // The history keeps the address in the fourth column.
            EXPECT_EQ(rows[i].lyrics, "http://x/" + std::to_string(which));
            EXPECT_GT(which, last) << "after writer " << n;
            last = which;
        }
        if (!finished.empty() && finished.back() == n) {
            EXPECT_EQ(last, n) << "the row of a finished writer is missing";
        }
        // Rows are only ever added: a shorter list lost stored ones.
        ASSERT_GE(rows.size(), stored) << "rows lost after writer " << n;
        stored = rows.size();
    }
    // A save killed before its rename leaves its temporary file behind.
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
        leftovers += entry.path().filename().string().starts_with(".");
    }
    std::printf("writers killed: %d, finished: %zu, temporary files left: %d\n", killed,
                finished.size(), leftovers);
    CliRun history = cli({"history", "--data-dir", dataDir});
    EXPECT_EQ(history.status, 0);
    auto loaded = client::SongListStore(file).load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(history.lines.size(), loaded->size());
    EXPECT_GE(loaded->size(), finished.size());
}

}  // namespace
}  // namespace vellora

// vellora-cli request --history, history and favourites: the real program
// on the client's list files, beside other writers of the same file.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "client/song_lists.h"
#include "common/messaging/erpc_server.h"
#include "common/messaging/message_packet.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace vellora::cli {
namespace {

using namespace std::chrono_literals;
using vellora::testing::ChildProcess;
using vellora::testing::TempFolder;
using namespace std::string_literals;

struct CliRun {
    int status;
    std::vector<std::string> lines;  // stdout and stderr
};

CliRun cli(const std::vector<std::string>& args) {
    ChildProcess child(VELLORA_CLI, args, true);
    CliRun run{-1, {}};
    while (auto line = child.readLine(10s)) run.lines.push_back(*line);
    run.status = child.wait(10s);
    return run;
}

int closedPort() {
    messaging::ERPCServer probe;
    if (!probe.start(0, [](const messaging::TransportEvent&) {})) return 1;
    int port = probe.port();
    probe.stop();
    return port;
}

TEST(ListCommands, RequestWithHistoryAddsTheRowAndSends) {
    TempFolder data;
    std::mutex mutex;
    std::vector<std::string> heard;  // guarded by mutex
    messaging::ERPCServer server;
    ASSERT_TRUE(server.start(0, [&](const messaging::TransportEvent& event) {
        if (event.kind != messaging::ServerEventKind::Data) return;
        messaging::MessagePacket packet;
        packet.unpack(event.data);
        std::lock_guard lock(mutex);
        for (int i = 1; i <= packet.count(); ++i) heard.push_back(packet.field(i));
    }));
    std::string dir = data.path().string();
    std::string address = "127.0.0.1:" + std::to_string(server.port());

    CliRun sent = cli({"request", "--server", address, "--history", "--singer", "周杰伦",
                       "--data-dir", dir, "晴天", "http://h/1.mp3"});
    EXPECT_EQ(sent.status, 0) << (sent.lines.empty() ? "" : sent.lines[0]);
    // Without a server the request fails, and the song stays in the history,
    // as the window keeps a search result's row.
    std::string closed = "127.0.0.1:" + std::to_string(closedPort());
    EXPECT_EQ(
        cli({"request", "--server", closed, "--history", "--data-dir", dir, "t\tab", "u"}).status,
        1);
    server.stop();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(heard, (std::vector<std::string>{text::systemTexts().songRequest,
                                                   text::utf8ToGbk("晴天"), "http://h/1.mp3"}));
    }
    // The file is the one the window reads, with the row as the window's
    // double-click makes it.
    client::SongLists lists(data.path());
    auto rows = lists.history().load();
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows,
              (std::vector<client::SongRow>{{"1", text::utf8ToGbk("晴天"),
                                             text::utf8ToGbk("周杰伦"), "http://h/1.mp3", "", ""},
                                            {"2", "t\tab", "", "u", "", ""}}));

    // Printed as UTF-8, six columns, a tab inside a text made a space.
    CliRun history = cli({"history", "--data-dir", dir});
    EXPECT_EQ(history.status, 0);
    EXPECT_EQ(history.lines, (std::vector<std::string>{"1\t晴天\t周杰伦\thttp://h/1.mp3\t\t",
                                                       "2\tt ab\t\tu\t\t"}));
    ASSERT_TRUE(lists.addFavourite((*rows)[0]));
    CliRun favourites = cli({"favourites", "--data-dir", dir});
    EXPECT_EQ(favourites.status, 0);
    EXPECT_EQ(favourites.lines, (std::vector<std::string>{"1\t晴天\t周杰伦\thttp://h/1.mp3\t\t"}));
}

TEST(ListCommands, BadArguments) {
    TempFolder data;
    std::string dir = data.path().string();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"request", "--singer", "s", "t", "u"},
             {"request", "--data-dir", dir, "t", "u"},
             {"request", "--history", "t"},
             {"history", "extra"},
             {"favourites", "--server", "x"},
         }) {
        EXPECT_EQ(cli(args).status, 2) << args[0] << " " << args[1];
    }
    EXPECT_TRUE(std::filesystem::is_empty(data.path())) << "nothing written on bad arguments";
}

// An open window (this test's thread, through the same core) and several
// vellora-cli processes add rows to one history at once: none is lost.
TEST(ListCommands, ConcurrentWritersLoseNoRow) {
    TempFolder data;
    std::string dir = data.path().string();
    std::string closed = "127.0.0.1:" + std::to_string(closedPort());
    constexpr int kProcesses = 3;
    constexpr int kRowsEach = 10;
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int p = 0; p < kProcesses; ++p) {
        std::string script = "for i in $(seq 1 " + std::to_string(kRowsEach) + "); do '" +
                             VELLORA_CLI + "' request --server " + closed +
                             " --history --data-dir '" + dir + "' cli" + std::to_string(p) +
                             "-$i u 2>/dev/null; done; echo done";
        writers.push_back(std::make_unique<ChildProcess>("/bin/sh", std::vector{"-c"s, script}));
    }
    client::SongLists window(data.path());
    for (int i = 1; i <= kRowsEach; ++i) {
        ASSERT_TRUE(window.addHistoryRow("window-" + std::to_string(i), "", "u"));
    }
    for (auto& writer : writers) {
        EXPECT_EQ(writer->waitForLine("done", 60s), "done");
        EXPECT_EQ(writer->wait(10s), 0);
    }
    auto rows = window.history().load();
    ASSERT_TRUE(rows);
    std::set<std::string> titles;
    for (const client::SongRow& row : *rows) titles.insert(row.title);
    EXPECT_EQ(rows->size(), size_t{(kProcesses + 1) * kRowsEach});
    EXPECT_EQ(titles.size(), rows->size());
}

}  // namespace
}  // namespace vellora::cli

// LogWriter on a real pipe: a reader that keeps up, one that stalls, and one
// that went away.
#include "server/log_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vellora::server {
namespace {

using namespace std::chrono_literals;

std::string notice(uint64_t dropped) {
    return "dropped " + std::to_string(dropped);
}

class LogWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        // The smallest pipe the kernel gives, so that a few lines fill it.
        fcntl(fds[1], F_SETPIPE_SZ, 4096);
    }
    void TearDown() override {
        if (fds[0] >= 0) close(fds[0]);
        close(fds[1]);
    }

    // Reads whole lines until `count` came or none comes for a second.
    std::vector<std::string> readLines(size_t count) {
        std::vector<std::string> lines;
        while (lines.size() < count) {
            pollfd ready{fds[0], POLLIN, 0};
            if (poll(&ready, 1, 1000) <= 0) break;
            char chunk[8192];
            ssize_t n = read(fds[0], chunk, sizeof chunk);
            if (n <= 0) break;
            pending.append(chunk, static_cast<size_t>(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                lines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        return lines;
    }

    int fds[2] = {-1, -1};
    std::string pending;
};

TEST_F(LogWriterTest, LinesArriveWholeAndInOrder) {
    LogWriter writer(fds[1], {}, notice);
    std::vector<std::string> sent;
    for (int i = 0; i < 200; ++i) {
        sent.push_back("line " + std::to_string(i) + " " + std::string(100, 'x'));
        ASSERT_TRUE(writer.write(sent.back()));
    }
    EXPECT_EQ(readLines(sent.size()), sent);
    EXPECT_TRUE(writer.stop());
    EXPECT_FALSE(writer.write("after stop"));
}

TEST_F(LogWriterTest, AStalledReaderCostsDroppedLinesNotAWaitingCaller) {
    LogWriter writer(fds[1], {.maxLines = 8, .maxBytes = 1 << 20}, notice);
    // Far more than the pipe and the queue hold: each write returns at once.
    // What the reader must then see: the accepted lines, each run of drops
    // told by a notice before the next accepted line.
    std::vector<std::string> expected;
    uint64_t unreported = 0;
    uint64_t dropped = 0;
    auto write = [&](const std::string& line) {
        if (!writer.write(line)) {
            ++unreported;
            ++dropped;
            return;
        }
        if (unreported > 0) expected.push_back(notice(unreported));
        unreported = 0;
        expected.push_back(line);
    };
    for (int i = 0; i < 2000; ++i) write("line " + std::to_string(i) + " " + std::string(100, 'x'));
    ASSERT_GT(dropped, 0u);
    EXPECT_EQ(writer.droppedLines(), dropped);
    EXPECT_EQ(readLines(expected.size()), expected);

    // Once the reader caught up, the next line is preceded by the last count.
    size_t seen = expected.size();
    write("resumed");
    EXPECT_EQ(readLines(2),
              std::vector<std::string>(expected.begin() + static_cast<long>(seen), expected.end()));
    EXPECT_EQ(expected.back(), "resumed");
    EXPECT_EQ(expected.end()[-2].rfind("dropped ", 0), 0u);
}

TEST_F(LogWriterTest, StopGivesUpOnAWriterStuckInWrite) {
    auto writer = std::make_unique<LogWriter>(fds[1], LogWriter::Limits{}, notice);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(writer->write(std::string(1000, 'x')));
    // The pipe holds 4 KiB; the rest can never be written while nobody reads.
    EXPECT_FALSE(writer->stop(100ms));
    writer.reset();
    // The abandoned writer thread wakes to a reader that went away: no
    // SIGPIPE ends this process, and it touches nothing destroyed.
    close(fds[0]);
    fds[0] = -1;
    std::this_thread::sleep_for(100ms);
}

TEST_F(LogWriterTest, AReaderThatWentAwayEndsTheWriting) {
    close(fds[0]);
    fds[0] = -1;
    LogWriter writer(fds[1], {}, notice);
    EXPECT_TRUE(writer.write("lost"));
    EXPECT_FALSE(writer.stop());
    EXPECT_FALSE(writer.write("after"));
}

}  // namespace
}  // namespace vellora::server

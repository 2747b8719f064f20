// The event log's lines as a reader of the log sees them: fields cut to a
// bounded length, the warning line.
#include "server/event_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/text/gbk_codec.h"
#include "server/log_field.h"

namespace vellora::server {
namespace {

TEST(LogField, LongFieldsAreCutWithTheirFullSize) {
    const std::string cjk = text::utf8ToGbk("晴");  // two GBK bytes, three UTF-8 bytes
    auto repeat = [](const std::string& unit, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i) out += unit;
        return out;
    };
    struct Case {
        const char* what;
        std::string gbk;
        std::string logged;
    } cases[] = {
        {"short", "title", "title"},
        {"control characters", "a\tb\nc", "a b c"},
        {"exactly 200", std::string(200, 'a'), std::string(200, 'a')},
        {"201", std::string(201, 'a'), std::string(200, 'a') + "…(201 bytes)"},
        {"1 MiB", std::string(1 << 20, 'a'), std::string(200, 'a') + "…(1048576 bytes)"},
        {"200 two-byte characters", repeat(cjk, 200), repeat("晴", 200)},
        {"300 two-byte characters", repeat(cjk, 300), repeat("晴", 200) + "…(600 bytes)"},
        {"cut between two-byte characters", std::string(199, 'a') + repeat(cjk, 2),
         std::string(199, 'a') + "晴…(203 bytes)"},
        {"a lead byte without its second byte ends the field", std::string(300, 'a') + "\x81",
         std::string(200, 'a') + "…(301 bytes)"},
    };
    // The bound is 200 characters, not bytes: 200 two-byte characters (400 GBK bytes) pass whole,
    // while 201 ASCII are cut. A cut field ends with an ellipsis and its full GBK size, so 199 a
    // plus two 晴 makes 201 characters and 203 bytes, cut after the first 晴. Tab and newline become
    // spaces.
    for (const Case& c : cases) EXPECT_EQ(logField(c.gbk), c.logged) << c.what;
}

TEST(EventLog, LinesAndTheirFields) {
    int fds[2];
    // The log writes into a pipe. Closing the write end after the log is gone lets read below
    // reach end of file.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    {
        EventLog log(fds[1]);
        log.warning("request dropped:\tthe queue is full\n");
        log.queued({"1", "7", std::string(300, 't'), "state", "http://a/1"});
        log.ended(std::string(250, 'u'), "failed", "no progress for 20 s");
        // stop returns true here, and every line written before it is expected in the pipe.
        EXPECT_TRUE(log.stop());
    }
    close(fds[1]);
    std::string out;
    char chunk[4096];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) {
        out.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    // The warning's tab and newline become spaces. The queued line leaves out the state cell. The
    // 300-byte title and 250-byte address are each cut to 200 and carry their full sizes.
    EXPECT_EQ(out,
              "warning\trequest dropped: the queue is full \n"
              "queued\t1\t7\t" +
                  std::string(200, 't') +
                  "…(300 bytes)\thttp://a/1\n"
                  "ended\t" +
                  std::string(200, 'u') + "…(250 bytes)\tfailed\tno progress for 20 s\n");
}

}  // namespace
}  // namespace vellora::server

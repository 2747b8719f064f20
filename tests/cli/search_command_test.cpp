// vellora-cli search, the real program, against a local fake search service.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/fake_http_server.h"

namespace vellora::cli {
namespace {

using namespace std::chrono_literals;
using vellora::testing::ChildProcess;
using vellora::testing::FakeHttpServer;
using vellora::testing::RecordedRequest;

constexpr std::string_view kReply =
    R"({"data":[{"title":"\u6674\u5929","author":"\u5468\u6770\u4f26","lrc":null,)"
    R"("url":"http:\/\/h\/1.mp3","pic":"http:\/\/h\/1.jpg"},)"
    R"({"title":"Tab\there","author":"B","lrc":"[00:01]a\r\nb","url":"u","pic":null}]})";

// The output of one run of the program, with -1 as the status until wait returns.
struct CliRun {
    int status;
    std::vector<std::string> lines;  // stdout and stderr
};

// Collects lines until readLine gives nothing, allowing 5 s per line, then waits up to 5 s for the
// exit status.
CliRun cli(const std::vector<std::string>& args) {
    ChildProcess child(VELLORA_CLI, args, true);
    CliRun run{-1, {}};
    while (auto line = child.readLine(5s)) run.lines.push_back(*line);
    run.status = child.wait(5s);
    return run;
}

// The null lrc is printed as a fixed sentence and the null pic as an empty last field. The CR LF
// becomes two spaces, and page 2 numbers its rows 11 and 12.
TEST(SearchCommand, PrintsOneTabSeparatedLinePerSong) {
    FakeHttpServer service(
        [](const RecordedRequest&) { return FakeHttpServer::response("200 OK", "", kReply); });
    CliRun run = cli(
        {"search", "--service", service.hostPort(), "--source", "网易", "--page", "2", "晴天 a_b"});
    EXPECT_EQ(run.status, 0);
    // Control characters in a field become spaces, so a field never splits.
    // Page 2 is numbered on from ten, as the window's list numbers it.
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             "11\t晴天\t周杰伦\tNo lyrics that match the song.\thttp://h/1.mp3\t"
                             "http://h/1.jpg",
                             "12\tTab here\tB\t[00:01]a  b\tu\t",
                         }));
    ASSERT_EQ(service.requests().size(), 1u);
    // The form body is percent-encoded even for "_", which becomes %5F. The space becomes %20, and
    // the source text is sent as a type word.
    EXPECT_EQ(service.requests()[0].body,
              "input=%E6%99%B4%E5%A4%A9%20a%5Fb&filter=name&type=netease&page=2");
}

TEST(SearchCommand, ExitStatuses) {
    FakeHttpServer service([](const RecordedRequest&) {
        return FakeHttpServer::response("200 OK", "", "no songs here");
    });
    // Status 0 because the service did answer, even though its reply holds no songs.
    CliRun empty = cli({"search", "--service", service.hostPort(), "x"});
    EXPECT_EQ(empty.status, 0);  // the service answered; it has no such song
    EXPECT_EQ(empty.lines,
              (std::vector<std::string>{"vellora-cli search: no songs found for 'x'"}));
    // With no --source or --page, the request uses type=qq and page=1.
    EXPECT_EQ(service.requests().at(0).body, "input=x&filter=name&type=qq&page=1");

    // A port with nothing listening gives status 1 and a "no answer" line.
    std::string silent = "127.0.0.1:" + std::to_string(FakeHttpServer::closedPort());
    CliRun failed = cli({"search", "--service", silent, "x"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.lines,
              (std::vector<std::string>{"vellora-cli search: no answer from " + silent}));

    // Each of these argument errors exits with 2: a missing name, a second name, page 0, a page
    // that is not a number, a port that is not a number, an empty host and an unknown option.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"search"},
             {"search", "a", "b"},
             {"search", "--page", "0", "x"},
             {"search", "--page", "two", "x"},
             {"search", "--service", "host:port", "x"},
             {"search", "--service", ":8082", "x"},
             {"search", "--colour", "x"},
         }) {
        EXPECT_EQ(cli(args).status, 2) << args.back();
    }
}

}  // namespace
}  // namespace vellora::cli

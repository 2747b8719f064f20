// vellora-library as a user runs it: the demo library written, served on a
// free port, searched with vellora-cli, and ended by a signal.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace vellora::library {
namespace {

using vellora::testing::TempFolder;

using namespace std::chrono_literals;
using testing::ChildProcess;

// The two program paths, filled by main from the command line before any test runs.
std::string libraryBinary;
std::string cliBinary;

// Runs a program to its end; its exit status and its output lines.
std::pair<int, std::vector<std::string>> runToEnd(const std::string& program,
                                                  const std::vector<std::string>& args) {
    // Standard error is read along with standard output. Reading ends at the end of output or
    // after 10 s with no line, and wait then collects the exit status.
    ChildProcess child(program, args, true);
    std::vector<std::string> lines;
    while (auto line = child.readLine(10s)) lines.push_back(*line);
    return {child.wait(10s), lines};
}

// Writes the demo library, serves it on a port the system picks, and searches it with vellora-cli.
// The port is read from the "listening" line, and the index is awaited before searching.
TEST(LibraryProgram, ServesTheDemoLibraryToTheCliSearch) {
    TempFolder folder;
    std::string demo = (folder.path() / "demo").string();
    ASSERT_EQ(runToEnd(libraryBinary, {"--make-demo", demo}).first, 0);

    ChildProcess library(libraryBinary, {"--port", "0", "--bind", "127.0.0.1", demo});
    auto listening = library.waitForLine("listening\t", 10s);
    ASSERT_TRUE(listening);
    // The port is the text after the first tab of "listening\tPORT".
    std::string port = listening->substr(listening->find('\t') + 1);
    auto indexed = library.waitForLine("indexed\t", 10s);
    ASSERT_TRUE(indexed);
    EXPECT_TRUE(indexed->starts_with("indexed\t6\t")) << *indexed;

    // Searching for 晨光 must give exactly one row: number 1, a title starting with that text, the
    // singer, lyrics starting with their [ti:] tag, then a song url on the served port.
    auto [status, rows] = runToEnd(cliBinary, {"search", "--service", "127.0.0.1:" + port, "晨光"});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].starts_with("1\t晨光序曲\t林间乐队\t[ti:晨光序曲]")) << rows[0];
    EXPECT_NE(rows[0].find("\thttp://127.0.0.1:" + port + "/music/song/"), std::string::npos);

    // SIGTERM ends the library program with status 0.
    EXPECT_EQ(library.stop(SIGTERM, 10s), 0);
}

TEST(LibraryProgram, TellsItsVersionAndUsage) {
    struct Case {
        std::string arg;
        std::string firstLine;
    } cases[] = {
        {"--version", std::string("vellora-library ") + VELLORA_VERSION},
        {"--help", "usage: vellora-library [--port N] [--bind ADDR] DIR"},
    };
    // Only the first line of each output is checked.
    for (const Case& c : cases) {
        auto [status, lines] = runToEnd(libraryBinary, {c.arg});
        EXPECT_EQ(status, 0) << c.arg;
        ASSERT_FALSE(lines.empty()) << c.arg;
        EXPECT_EQ(lines[0], c.firstLine) << c.arg;
    }
}

// Usage errors exit with 2: no folder, a port above 65535, an unknown option or two folders. A
// folder that cannot be served exits with 1.
TEST(LibraryProgram, RefusesBadArgumentsAndMissingFolders) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"--port", "70000", "/tmp"}, 2},
        {{"--frobnicate", "/tmp"}, 2},
        {{"/tmp", "/var"}, 2},
        {{"--port", "0", "/nonexistent/vellora-music"}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(runToEnd(libraryBinary, c.args).first, c.status);
}

}  // namespace
}  // namespace vellora::library

// InitGoogleTest removes gtest's own flags from argv, so only the two program paths should remain
// after it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // With either path missing, the usage is printed and no test runs.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PATH-TO-vellora-library PATH-TO-vellora-cli\n", argv[0]);
        return 2;
    }
    vellora::library::libraryBinary = argv[1];
    vellora::library::cliBinary = argv[2];
    return RUN_ALL_TESTS();
}

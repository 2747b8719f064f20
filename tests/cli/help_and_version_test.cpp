// Every vellora-cli command describes itself with --help; the program says
// its version.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace vellora::cli {
namespace {

using namespace std::chrono_literals;
using vellora::testing::ChildProcess;

// Runs the real program once for each case and checks only the start of the first line it prints,
// plus a zero exit status.
TEST(Cli, EveryCommandAnswersHelpAndTheProgramItsVersion) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    // Each help usage line is matched as a prefix, so request and watch only need their command
    // name to appear.
    const Case cases[] = {
        {{"--version"}, std::string("vellora-cli ") + VELLORA_VERSION},
        {{"--help"}, "usage: vellora-cli COMMAND [OPTIONS]"},
        {{"search", "--help"},
         "usage: vellora-cli search [--service HOST[:PORT]] [--source "
         "TEXT] [--page N] NAME"},
        {{"request", "--help"}, "usage: vellora-cli request"},
        {{"watch", "--help"}, "usage: vellora-cli watch"},
        {{"history", "--help"}, "usage: vellora-cli history [--data-dir DIR]"},
        {{"favourites", "--help"}, "usage: vellora-cli favourites [--data-dir DIR]"},
    };
    for (const Case& c : cases) {
        // The trace names the first and last argument, for example "search --help", so a failure
        // shows which case broke.
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        ChildProcess child(VELLORA_CLI, c.args, true);
        std::optional<std::string> line = child.readLine(5s);
        ASSERT_TRUE(line.has_value());
        // Comparing just the first firstLine.size() characters lets the rest of the line differ. A
        // line shorter than expected compares unequal.
        EXPECT_EQ(line->substr(0, c.firstLine.size()), c.firstLine);
        // This drains the remaining output before waiting for the exit status.
        while (child.readLine(5s)) {
        }
        EXPECT_EQ(child.wait(5s), 0);
    }
}

}  // namespace
}  // namespace vellora::cli

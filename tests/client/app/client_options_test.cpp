// vellora-client's command line: what it accepts, and a message and exit
// status for everything else.
#include "client/app/client_options.h"

#include <gtest/gtest.h>

namespace vellora::client {
namespace {

// With no arguments every field keeps its default and no message is set, so the client goes on to
// start. The second call shows that each option's value lands in its own field, with "--page" read
// as a number.
TEST(ClientOptions, ReadsWhatItIsGiven) {
    ParsedClientOptions none = parseClientOptions({});
    ASSERT_FALSE(none.message);
    EXPECT_EQ(none.options.dataDir, "");
    EXPECT_EQ(none.options.screenshotFile, "");
    EXPECT_EQ(none.options.screenshotPage, 0);

    ParsedClientOptions all =
        parseClientOptions({"--data-dir", "/tmp/d", "--screenshot", "a.png", "--page", "2"});
    ASSERT_FALSE(all.message) << *all.message;
    EXPECT_EQ(all.options.dataDir, "/tmp/d");
    EXPECT_EQ(all.options.screenshotFile, "a.png");
    EXPECT_EQ(all.options.screenshotPage, 2);
}

// "--help" and "--version" still end with a message and status 0 when they come after a valid
// option, so they take priority over starting.
TEST(ClientOptions, HelpAndVersionEndWithStatusZero) {
    for (const char* arg : {"--help", "--version"}) {
        ParsedClientOptions parsed = parseClientOptions({"--data-dir", "d", arg});
        ASSERT_TRUE(parsed.message) << arg;
        EXPECT_EQ(parsed.exitCode, 0) << arg;
        EXPECT_NE(parsed.message->find("vellora-client"), std::string::npos) << arg;
    }
}

// Each refused command line gives a message and exit status 2. The check looks for the expected
// text inside the message, so the message may carry more, such as usage. A missing folder and an
// empty folder give the same message. "--page" is refused above 2, when it is not a number, and
// when "--screenshot" is not given.
TEST(ClientOptions, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    for (const Case& c : std::vector<Case>{
             {{"--data-dir"}, "--data-dir needs a folder"},
             {{"--data-dir", ""}, "--data-dir needs a folder"},
             {{"--screenshot"}, "--screenshot needs a file name"},
             {{"--screenshot", "a.png", "--page", "3"}, "--page needs a page number from 0 to 2"},
             {{"--screenshot", "a.png", "--page", "x"}, "--page needs a page number from 0 to 2"},
             {{"--page", "1"}, "--page goes with --screenshot"},
             {{"--headless"}, "unknown argument '--headless'"},
         }) {
        ParsedClientOptions parsed = parseClientOptions(c.args);
        ASSERT_TRUE(parsed.message) << c.says;
        EXPECT_EQ(parsed.exitCode, 2) << c.says;
        // On a mismatch the whole message is printed, not just the text that was sought.
        EXPECT_NE(parsed.message->find(c.says), std::string::npos) << *parsed.message;
    }
}

}  // namespace
}  // namespace vellora::client

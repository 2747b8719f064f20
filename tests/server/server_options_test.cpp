#include "server/server_options.h"

#include <gtest/gtest.h>

namespace vellora::server {
namespace {

TEST(ServerOptions, DefaultsAndValues) {
    auto parsed = parseServerOptions({});
    EXPECT_FALSE(parsed.message);
    EXPECT_FALSE(parsed.options.headless);
    EXPECT_EQ(parsed.options.port, 8081);
    EXPECT_EQ(parsed.options.maxConnections, 1024u);

    parsed = parseServerOptions({"--headless", "--port", "9000", "--max-connections", "20000"});
    EXPECT_FALSE(parsed.message);
    EXPECT_TRUE(parsed.options.headless);
    EXPECT_EQ(parsed.options.port, 9000);
    EXPECT_EQ(parsed.options.maxConnections, 20000u);
}

TEST(ServerOptions, BadArgumentsAreClearErrors) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--port"}, {"--port", "-1"}, {"--port", "65536"}, {"--port", "80a"},
             {"--max-connections", "0"}, {"--bogus"}, {"extra"}}) {
        auto parsed = parseServerOptions(args);
        ASSERT_TRUE(parsed.message) << args[0];
        EXPECT_EQ(parsed.exitCode, 2);
        EXPECT_EQ(parsed.message->rfind("vellora-server: ", 0), 0u);
    }
    for (const char* info : {"--help", "--version"}) {
        auto parsed = parseServerOptions({info});
        ASSERT_TRUE(parsed.message);
        EXPECT_EQ(parsed.exitCode, 0);
    }
}

}  // namespace
}  // namespace vellora::server

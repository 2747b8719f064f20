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

    EXPECT_EQ(parsed.options.libraryPort, 8082);
    EXPECT_EQ(parsed.options.audioOutput, "auto");
    EXPECT_TRUE(parsed.options.libraryFolder.empty());

    parsed = parseServerOptions({"--headless", "--port", "9000", "--max-connections", "20000",
                                 "--audio", "null", "--library", "/music", "--library-port", "0"});
    EXPECT_FALSE(parsed.message);
    EXPECT_TRUE(parsed.options.headless);
    EXPECT_EQ(parsed.options.port, 9000);
    EXPECT_EQ(parsed.options.maxConnections, 20000u);
    EXPECT_EQ(parsed.options.audioOutput, "null");
    EXPECT_EQ(parsed.options.libraryFolder, "/music");
    EXPECT_EQ(parsed.options.libraryPort, 0);
}

TEST(ServerOptions, BadArgumentsAreClearErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--port"}, "--port needs"},
        {{"--port", "-1"}, "--port needs"},
        {{"--port", "65536"}, "--port needs"},
        {{"--port", "80a"}, "--port needs"},
        {{"--max-connections", "0"}, "--max-connections needs"},
        {{"--audio"}, "--audio needs"},
        {{"--audio", "oss"}, "--audio needs"},
        {{"--library"}, "--library needs"},
        {{"--library", ""}, "--library needs"},
        {{"--library-port", "65536"}, "--library-port needs"},
        {{"--library-port", "x"}, "--library-port needs"},
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"extra"}, "unknown argument 'extra'"},
    };
    for (const Case& c : cases) {
        auto parsed = parseServerOptions(c.args);
        ASSERT_TRUE(parsed.message) << c.args[0];
        EXPECT_EQ(parsed.exitCode, 2);
        EXPECT_EQ(parsed.message->rfind(std::string("vellora-server: ") + c.says, 0), 0u)
            << *parsed.message;
    }
    for (const char* info : {"--help", "--version"}) {
        auto parsed = parseServerOptions({info});
        ASSERT_TRUE(parsed.message);
        EXPECT_EQ(parsed.exitCode, 0);
    }
}

}  // namespace
}  // namespace vellora::server

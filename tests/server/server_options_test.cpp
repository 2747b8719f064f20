/*
 * Checks parseServerOptions: an empty list gives the defaults, each option sets its field, and a
 * missing, malformed or out-of-range value or an unknown word gives a message with exit code 2.
 * --help and --version give a message with exit code 0. Error messages are matched only by their
 * start, so only the prefix and the option name are pinned.
 */
#include "server/server_options.h"

#include <gtest/gtest.h>

namespace vellora::server {
namespace {

// No arguments: no message, and every field holds its default.
TEST(ServerOptions, DefaultsAndValues) {
    auto parsed = parseServerOptions({});
    EXPECT_FALSE(parsed.message);
    EXPECT_FALSE(parsed.options.headless);
    EXPECT_EQ(parsed.options.port, 8081);
    EXPECT_EQ(parsed.options.maxConnections, 1024u);
    EXPECT_EQ(parsed.options.maxConnectionsPerAddress, 32u);
    EXPECT_EQ(parsed.options.maxQueueRows, 10'000u);
    EXPECT_EQ(parsed.options.maxQueueBytes, 64u << 20);
    EXPECT_EQ(parsed.options.stallTimeoutSeconds, 20);
    EXPECT_EQ(parsed.options.libraryPort, 8082);
    EXPECT_EQ(parsed.options.audioOutput, "auto");
    EXPECT_TRUE(parsed.options.libraryFolder.empty());

    // 0 is accepted for --library-port and --max-connections-per-address, while --max-connections
    // 0 is an error below; 20000 connections is accepted.
    parsed = parseServerOptions({"--headless", "--port",
                                 "9000",       "--max-connections",
                                 "20000",      "--audio",
                                 "null",       "--library",
                                 "/music",     "--library-port",
                                 "0",          "--max-connections-per-address",
                                 "0",          "--max-queue",
                                 "5",          "--max-queue-bytes",
                                 "1000",       "--stall-timeout",
                                 "2",          "--search-service",
                                 "[::1]:8090", "--screenshot",
                                 "a.png",      "--page",
                                 "2",          "--screenshot-rows",
                                 "3"});
    EXPECT_FALSE(parsed.message);
    EXPECT_TRUE(parsed.options.headless);
    EXPECT_EQ(parsed.options.port, 9000);
    EXPECT_EQ(parsed.options.maxConnections, 20000u);
    EXPECT_EQ(parsed.options.audioOutput, "null");
    EXPECT_EQ(parsed.options.libraryFolder, "/music");
    EXPECT_EQ(parsed.options.libraryPort, 0);
    EXPECT_EQ(parsed.options.maxConnectionsPerAddress, 0u);
    EXPECT_EQ(parsed.options.maxQueueRows, 5u);
    EXPECT_EQ(parsed.options.maxQueueBytes, 1000u);
    EXPECT_EQ(parsed.options.stallTimeoutSeconds, 2);
    EXPECT_EQ(parsed.options.searchService, "[::1]:8090");
    EXPECT_EQ(parsed.options.screenshotFile, "a.png");
    EXPECT_EQ(parsed.options.screenshotPage, 2);
    EXPECT_EQ(parsed.options.screenshotRows, 3);
}

// Each error names its option, so the prefix identifies the case: missing values, ports outside
// 0..65535, trailing letters as in 80a, unit suffixes as in 64MiB, zero counts, and unknown words.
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
        {{"--max-connections-per-address", "-1"}, "--max-connections-per-address needs"},
        {{"--max-queue", "0"}, "--max-queue needs"},
        {{"--max-queue-bytes"}, "--max-queue-bytes needs"},
        {{"--max-queue-bytes", "64MiB"}, "--max-queue-bytes needs"},
        {{"--stall-timeout", "0"}, "--stall-timeout needs"},
        {{"--search-service"}, "--search-service needs"},
        {{"--search-service", ":80"}, "--search-service needs"},
        {{"--screenshot"}, "--screenshot needs"},
        {{"--page", "3"}, "--page needs"},
        {{"--screenshot-rows", "0"}, "--screenshot-rows needs a number of requests from 1 to 100"},
        {{"--screenshot-rows", "2"}, "--screenshot-rows needs --screenshot FILE"},
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"extra"}, "unknown argument 'extra'"},
    };
    for (const Case& c : cases) {
        auto parsed = parseServerOptions(c.args);
        // args[0] is printed so a failing case can be found.
        ASSERT_TRUE(parsed.message) << c.args[0];
        EXPECT_EQ(parsed.exitCode, 2);
        // rfind(prefix, 0) == 0 means the message starts with "vellora-server: " followed by the
        // expected text.
        EXPECT_EQ(parsed.message->rfind(std::string("vellora-server: ") + c.says, 0), 0u)
            << *parsed.message;
    }
    // Help and version are not errors: they still return a message, but with exit code 0.
    for (const char* info : {"--help", "--version"}) {
        auto parsed = parseServerOptions({info});
        ASSERT_TRUE(parsed.message);
        EXPECT_EQ(parsed.exitCode, 0);
    }
}

}  // namespace
}  // namespace vellora::server

/*
 * Checks parseHostPort against a table of addresses as people type them, with 8081 as the default
 * port. Each case gives either the host and port expected, or nullopt for text that must be
 * refused.
 */
#include "common/net/host_port.h"

#include <gtest/gtest.h>

namespace vellora::net {
namespace {

TEST(HostPort, AddressesAsPeopleTypeThem) {
    struct Case {
        const char* text;
        std::optional<std::pair<std::string, int>> expected;
    } cases[] = {
        {"", {{"", 8081}}},
        {"jukebox.local", {{"jukebox.local", 8081}}},
        {"192.168.1.20:9000", {{"192.168.1.20", 9000}}},
        {":9000", {{"", 9000}}},
        {"::1", {{"::1", 8081}}},  // a bare IPv6 address, not host ":" and port 1
        {"fe80::1:2", {{"fe80::1:2", 8081}}},
        {"[::1]", {{"::1", 8081}}},
        {"[::1]:9000", {{"::1", 9000}}},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:", std::nullopt},
        {"host:80x", std::nullopt},
        {"host:-1", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]9000", std::nullopt},
        {"[::1]:", std::nullopt},
    };
    // The ASSERT on has_value stops at the first mismatch, so the dereferences below never touch
    // an empty optional.
    for (const Case& c : cases) {
        auto parsed = parseHostPort(c.text, 8081);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.expected->first) << c.text;
        EXPECT_EQ(parsed->port, c.expected->second) << c.text;
    }
}

}  // namespace
}  // namespace vellora::net

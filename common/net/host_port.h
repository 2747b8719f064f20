// Reading a network address as a person types it: "HOST" or "HOST:PORT",
// where HOST is a name, a dotted IPv4 address, an IPv6 address in brackets
// ("[::1]:8081") or a bare IPv6 address ("::1", "fe80::1"), which takes the
// default port since its colons cannot also introduce one.
//
// Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora::net {

struct HostPort {
    std::string host;  // without brackets; may be empty (this machine)
    int port = 0;
};

// A port from 1 to 65535, else nothing.
[[nodiscard]] std::optional<int> parsePort(std::string_view text);

// The address in `text` with `defaultPort` where it names none. Nothing for
// a malformed port or unbalanced brackets.
[[nodiscard]] std::optional<HostPort> parseHostPort(std::string_view text, int defaultPort);

}  // namespace vellora::net

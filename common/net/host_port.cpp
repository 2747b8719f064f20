/*
 * Splits typed text into a host and a port, checking any written port with parsePort.
 */
#include "common/net/host_port.h"

#include "common/base/whole_number.h"

namespace vellora::net {

std::optional<int> parsePort(std::string_view text) {
    auto port = parseWholeNumber(text, 1, 65535);
    if (!port) return std::nullopt;
    return static_cast<int>(*port);
}

std::optional<HostPort> parseHostPort(std::string_view text, int defaultPort) {
    // A bracketed host: "[::1]:8081" gives "::1" and 8081, "[::1]" gives the default port, and
    // anything else after the bracket gives nothing.
    if (text.starts_with('[')) {
        size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        HostPort result{std::string(text.substr(1, close - 1)), defaultPort};
        std::string_view rest = text.substr(close + 1);
        if (rest.empty()) return result;
        if (!rest.starts_with(':')) return std::nullopt;
        auto port = parsePort(rest.substr(1));
        if (!port) return std::nullopt;
        result.port = *port;
        return result;
    }
    size_t colon = text.find(':');
    // Two or more colons outside brackets mean a bare IPv6 address, so "fe80::1" is all host and
    // takes the default port; "example:80" has one colon and splits.
    bool bareIpv6 = colon != std::string_view::npos && text.find(':', colon + 1) != text.npos;
    if (colon == std::string_view::npos || bareIpv6) {
        return HostPort{std::string(text), defaultPort};
    }
    auto port = parsePort(text.substr(colon + 1));
    if (!port) return std::nullopt;
    return HostPort{std::string(text.substr(0, colon)), *port};
}

}  // namespace vellora::net

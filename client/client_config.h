// The client's configuration: "config.ini" in its data directory.
//
//   [服务地址]         the jukebox server
//   地址=HOST[:PORT]   port 8081 when none is given
//   [搜索服务]         optional: the song search service
//   地址=HOST[:PORT]   default: the server's host on the library port (8082)
//
// The file is GBK as the system writes it, or UTF-8 when written by hand
// (ini_file.h). A missing file, section or key reads as empty, which means
// this machine.
//
// Pure data and stateless functions; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/result.h"
#include "common/net/host_port.h"

namespace vellora::client {

struct ClientConfig {
    // The server's address as the file has it (GBK), for messages.
    std::string serverText;
    // The server to connect to; nothing when serverText is malformed (a
    // port that is not a number from 1 to 65535, unbalanced brackets).
    std::optional<net::HostPort> server;
    // The search service: "搜索服务" when given and well-formed, else the
    // server's host on the library port. Nothing when neither is usable.
    std::optional<net::HostPort> searchService;
};

// The configuration in the bytes of a config.ini; no bytes give the
// defaults (this machine).
ClientConfig clientConfigFrom(std::string_view iniBytes);

// Reads "config.ini" in `dataDirectory` (a missing file gives the
// defaults). An error when the file is there but cannot be read: the
// caller carries on with the defaults and tells the user, who would
// otherwise wonder why the address they set is not used.
[[nodiscard]] Result<ClientConfig> readClientConfig(const std::filesystem::path& dataDirectory);

// What "设置" does: writes `address` (GBK, as typed) as the server's address,
// creating the file, section and key as needed. The running connection is
// not touched; the new address is used from the next start. Refuses an
// empty address (the caller writes nothing then) and one holding CR or LF.
[[nodiscard]] Status writeServerAddress(const std::filesystem::path& dataDirectory,
                                        std::string_view address);

// "HOST:PORT" for a search service, as SongSearch takes it: an IPv6 host in
// brackets, an empty host as 127.0.0.1.
std::string serviceHostText(const net::HostPort& service);

}  // namespace vellora::client

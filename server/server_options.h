// The command line of vellora-server.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/net/default_ports.h"

namespace vellora::server {

struct ServerOptions {
    bool headless = false;
    int port = net::kServerPort;
    size_t maxConnections = 1024;
    // Most connections one address may hold at once; 0 for no limit.
    size_t maxConnectionsPerAddress = 32;
    // The request queue's caps: rows, and bytes of all cells together.
    size_t maxQueueRows = 10'000;
    size_t maxQueueBytes = size_t{64} << 20;
    // A song that makes no progress this long while it should play ends as failed.
    int stallTimeoutSeconds = 20;
    std::string audioOutput = "auto";  // auto, pulse, alsa, pipewire or null
    // The device within that output; empty for the output's own choice. No
    // option sets it: tests name a device that does not exist.
    std::string audioDevice;
    // The music folder the embedded library service serves; empty for none.
    std::filesystem::path libraryFolder;
    // The HTTP port of the library and the guests' web page, which runs
    // with or without a music folder.
    int libraryPort = net::kLibraryPort;
    // Most rows one web guest may have waiting.
    size_t webMaxWaiting = 3;
    // --data-dir: where operator.key is kept; else the data directory's rule.
    std::optional<std::filesystem::path> dataDirectory;
    // The window's search service, HOST[:PORT]; empty for the embedded
    // library (with --library) or none.
    std::string searchService;
    // Renders the window to this PNG file on the offscreen platform and exits.
    std::string screenshotFile;
    int screenshotPage = 0;  // the tab control's page shown in the screenshot
    // With a screenshot: 0 draws the window as it opens, without taking the
    // port; N serves as usual and draws once N requests are queued and the
    // first plays.
    int screenshotRows = 0;
};

struct ParsedServerOptions {
    ServerOptions options;
    // Set when the program should print this and exit: help or version text
    // (exitCode 0) or an error (exitCode 2).
    std::optional<std::string> message;
    int exitCode = 0;
};

ParsedServerOptions parseServerOptions(const std::vector<std::string>& args);

}  // namespace vellora::server

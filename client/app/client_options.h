// The command line of vellora-client.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellora::client {

struct ClientOptions {
    // Where config.ini and the list files live; empty for the usual place.
    std::string dataDir;
    // Renders the window to this PNG file on the offscreen platform and exits.
    std::string screenshotFile;
    int screenshotPage = 0;  // the tab control's page shown in the screenshot
};

struct ParsedClientOptions {
    ClientOptions options;
    // Set when the program should print this and exit: help or version text
    // (exitCode 0) or an error (exitCode 2).
    std::optional<std::string> message;
    int exitCode = 0;
};

[[nodiscard]] ParsedClientOptions parseClientOptions(const std::vector<std::string>& args);

}  // namespace vellora::client

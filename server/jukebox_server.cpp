#include "server/jukebox_server.h"

namespace vellora::server {

bool JukeboxServer::start(const ServerOptions& options) {
    queue_.setLimits({.maxRows = options.maxQueueRows, .maxBytes = options.maxQueueBytes});
    transport_.setMaxConnections(options.maxConnections);
    transport_.setMaxConnectionsPerAddress(options.maxConnectionsPerAddress);
    io_.start();
    bool listening = transport_.start(options.port, [this](const messaging::TransportEvent& event) {
        intake_.onServerEvent(event);
    });
    // The player comes after the port is open, so that clients may connect
    // while mpv starts; the first tick that plays runs after start() returns.
    // It comes when the port cannot be had too: the window runs on, and its
    // operator's own requests play. Without a player the server still takes
    // requests (see playerError()).
    player_.create({.audioOutput = options.audioOutput,
                    .audioDevice = options.audioDevice,
                    .stallTimeout = std::chrono::seconds(options.stallTimeoutSeconds)});
    if (!listening) {
        errorText_ = transport_.errorText();
        io_.stop();
        return false;
    }
    // Listeners' machines search the library, so it answers on every interface.
    if (!options.libraryFolder.empty() &&
        !library_.start(options.libraryFolder, "0.0.0.0", options.libraryPort)) {
        errorText_ = "music library: " + library_.errorText();
        transport_.stop();
        io_.stop();
        return false;
    }
    return true;
}

// The transport and the library wait for their handlers on the I/O threads,
// so those stop last.
void JukeboxServer::stop() {
    library_.stop();
    transport_.stop();
    io_.stop();
    player_.close();
}

}  // namespace vellora::server

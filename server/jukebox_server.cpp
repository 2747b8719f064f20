#include "server/jukebox_server.h"

namespace vellora::server {

bool JukeboxServer::start(const ServerOptions& options) {
    player_.create({.audioOutput = options.audioOutput});
    transport_.setThreadLimits(kInitialThreads, kLargestThreads);
    transport_.setMaxConnections(options.maxConnections);
    return transport_.start(options.port, [this](const messaging::TransportEvent& event) {
        intake_.onServerEvent(event);
    });
}

void JukeboxServer::stop() {
    player_.close();
    transport_.stop();
}

}  // namespace vellora::server

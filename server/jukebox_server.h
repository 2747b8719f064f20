// JukeboxServer: the composition root of vellora-server. Owns the transport,
// the request queue and the intake, starts them in order and stops them in
// reverse order.
//
// Lives on the main thread; the parts it owns say which threads they use.
#pragma once

#include <string>

#include "common/messaging/erpc_server.h"
#include "server/request_intake.h"
#include "server/request_queue.h"
#include "server/server_options.h"

namespace vellora::server {

class JukeboxServer {
public:
    JukeboxServer() : intake_(transport_, queue_) {}
    ~JukeboxServer() { stop(); }

    // Starts listening for clients. False with errorText() on failure.
    bool start(const ServerOptions& options);
    void stop();

    RequestQueue& queue() { return queue_; }
    messaging::ERPCServer& transport() { return transport_; }
    const std::string& errorText() const { return transport_.errorText(); }

private:
    // The transport's thread pool: 10 threads, never more than 50.
    static constexpr int kInitialThreads = 10;
    static constexpr int kLargestThreads = 50;

    RequestQueue queue_;
    messaging::ERPCServer transport_;
    RequestIntake intake_;
};

}  // namespace vellora::server

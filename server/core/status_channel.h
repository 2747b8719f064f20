// StatusChannel: how the playback scheduler reaches the connected clients.
// TransportStatusChannel sends through the server's ERPCServer; tests record.
// Called on the main thread.
#pragma once

#include <string_view>

#include "common/messaging/erpc_server.h"

namespace vellora::server {

class StatusChannel {
  public:
    virtual ~StatusChannel() = default;
    // Sends one message to every connected client; each client gets the
    // messages of successive calls in the order they were made. Fire and
    // forget: a client that has gone meanwhile simply misses it.
    virtual void broadcast(std::string_view bytes) = 0;
};

class TransportStatusChannel : public StatusChannel {
  public:
    explicit TransportStatusChannel(messaging::ERPCServer& transport) : transport_(transport) {}
    // One frame, made once, whose bytes every connection shares: a crowd of
    // clients that do not read holds one copy of a long title, not one each.
    void broadcast(std::string_view bytes) override {
        transport_.broadcast(messaging::makeSharedFrame(bytes));
    }

  private:
    messaging::ERPCServer& transport_;
};

}  // namespace vellora::server

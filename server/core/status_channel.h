// StatusChannel: how the playback scheduler reaches the connected clients.
// TransportStatusChannel sends through the server's ERPCServer; tests record.
#pragma once

#include <string_view>
#include <vector>

#include "common/messaging/erpc_server.h"

namespace vellora::server {

class StatusChannel {
  public:
    virtual ~StatusChannel() = default;
    // Every connected client, in the order they connected.
    virtual std::vector<messaging::ClientId> clients() const = 0;
    // Fire and forget: a client that has gone meanwhile simply misses it.
    virtual void send(messaging::ClientId client, std::string_view bytes) = 0;
};

class TransportStatusChannel : public StatusChannel {
  public:
    explicit TransportStatusChannel(messaging::ERPCServer& transport) : transport_(transport) {}
    std::vector<messaging::ClientId> clients() const override { return transport_.clients(); }
    void send(messaging::ClientId client, std::string_view bytes) override {
        transport_.send(client, bytes);
    }

  private:
    messaging::ERPCServer& transport_;
};

}  // namespace vellora::server

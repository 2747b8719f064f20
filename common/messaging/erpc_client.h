// ERPCClient: the client endpoint of the TCP message transport.
//
// One connection to an ERPCServer. connect() blocks the calling thread until
// connected or until a bounded time-out; afterwards one event thread of the
// client reads the connection and calls the handler for every message, in
// arrival order, and once more when the connection ends (by the peer, an
// error, or a frame of length 0 or over 1 MiB). There is no reconnection.
//
// Thread-safe: send() may be called from any thread, including the handler,
// until close() begins. connect() and close() belong to the owning thread;
// close() must not be called from the handler.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/messaging/transport_event.h"

namespace vellora::messaging {

class ERPCClient {
  public:
    using Handler = std::function<void(const ClientEvent&)>;

    static constexpr std::chrono::seconds kConnectTimeout{5};

    ERPCClient();
    ~ERPCClient();
    ERPCClient(const ERPCClient&) = delete;
    ERPCClient& operator=(const ERPCClient&) = delete;

    // Connects to `address` (dotted IPv4 or a host name; empty means this
    // machine) on `port`. True once connected. Fails on a bad port, a second
    // call, an unknown host, a refusal or the time-out; errorText() says why.
    [[nodiscard]] bool connect(int port, std::string_view address, Handler handler);
    // Queues one message. False, nothing sent, for empty bytes, bytes over
    // the frame limit, before a successful connect or after the connection ended.
    bool send(std::string_view bytes);

    ClientEventKind eventKind(const ClientEvent& event) const;
    // True and the bytes for a data event, else false.
    [[nodiscard]] bool eventData(const ClientEvent& event, std::string& bytes) const;

    // Closes the connection and returns when the handler no longer runs and
    // the event thread has ended. Raises no event.
    void close();

    const std::string& errorText() const { return errorText_; }

  private:
    struct Connection;

    std::unique_ptr<Connection> connection_;
    std::thread eventThread_;
    std::string errorText_;
};

}  // namespace vellora::messaging

// RequestIntake: turns "点歌" messages from clients into queue rows.
//
// onServerEvent is the ERPCServer's handler. For a data event whose first
// field is exactly "点歌" it appends a row (the client's id, field 2 as the
// title, field 3 as the address, each as text up to a zero byte). Every other
// message, a request of fewer than three fields, and connection events
// change nothing; nothing is ever sent back. A request past one of the
// queue's caps is dropped, and the refusal listener hears of it (after the
// queue's lock is released).
//
// Lives on the transport's threads: the server serializes handler calls, so
// the intake's own packet is never used by two threads at once.
#pragma once

#include <functional>

#include "common/messaging/message_packet.h"
#include "common/messaging/transport_event.h"
#include "server/core/request_queue.h"

namespace vellora::server {

class RequestIntake {
  public:
    // Called on the transport's thread with the client whose request was
    // dropped and the cap it met (TooManyRows or TooManyBytes).
    using RefusalListener = std::function<void(messaging::ClientId, RequestQueue::Append)>;

    // Called on the transport's thread when a client connects (with its
    // address) or disconnects (address empty); the window lists them.
    using ConnectionListener =
        std::function<void(messaging::ClientId, bool connected, std::string_view address)>;

    explicit RequestIntake(RequestQueue& queue) : queue_(queue) {}

    // Set before the transport starts.
    void setRefusalListener(RefusalListener listener) { refused_ = std::move(listener); }
    // Set before the transport starts.
    void setConnectionListener(ConnectionListener listener) { connections_ = std::move(listener); }
    void onServerEvent(const messaging::TransportEvent& event);

  private:
    RequestQueue& queue_;
    RefusalListener refused_;
    ConnectionListener connections_;
    messaging::MessagePacket packet_;
};

}  // namespace vellora::server

// What the TCP transport hands to a program's event handler.
#pragma once

#include <cstdint>
#include <string_view>

namespace vellora::messaging {

// Identifies one connection of the server; unique among all connections the
// server accepted during its run, so never reused while a connection is open.
using ClientId = std::uint64_t;

// Event kinds of the server endpoint, numbered as the transport's API has them.
enum class ServerEventKind : int { None = -1, Connected = 0, Disconnected = 1, Data = 2 };
// Event kinds of the client endpoint.
enum class ClientEventKind : int { None = -1, Closed = 0, Data = 1 };

// One event of the server endpoint, valid only during the handler call that
// receives it: `data` points into the transport's buffers.
struct TransportEvent {
    ServerEventKind kind = ServerEventKind::None;
    ClientId client = 0;
    std::string_view data;  // the message, for Data; the peer's address, for Connected
};

// One event of the client endpoint, valid only during the handler call.
struct ClientEvent {
    ClientEventKind kind = ClientEventKind::None;
    std::string_view data;  // the message, for Data
};

}  // namespace vellora::messaging

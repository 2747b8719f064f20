// What the TCP transport hands to a program's event handler.
#pragma once

#include <cstdint>
#include <string_view>

namespace vellora::messaging {

// Identifies one connection of the server; unique among all connections the
// server accepted during its run, so never reused while a connection is open.
using ClientId = std::uint64_t;

// Event kinds of the server endpoint.
enum class ServerEventKind : int { None = -1, Connected = 0, Disconnected = 1, Data = 2 };
// Event kinds of the client endpoint.
enum class ClientEventKind : int { None = -1, Closed = 0, Data = 1 };

// One event, valid only during the handler call that receives it: `data`
// points into the transport's buffers.
struct TransportEvent {
    int kind = -1;
    ClientId client = 0;
    std::string_view data;
};

}  // namespace vellora::messaging

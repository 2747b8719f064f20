// One accepted connection of ERPCServer.
//
// Everything but queue() runs on the connection's strand, so reads, writes and
// closing never overlap. queue() may be called from any thread: it counts the
// bytes waiting with an atomic and hands the frame to the strand.
//
// An idle connection holds no read buffer: it waits for readability and then
// reads into a buffer of the reading thread.
#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/messaging/frame_codec.h"
#include "common/messaging/transport_event.h"

namespace vellora::messaging {

class ERPCServer;

class ServerConnection : public std::enable_shared_from_this<ServerConnection> {
public:
    ServerConnection(ERPCServer& server, ClientId id, asio::ip::tcp::socket socket);

    // Raises Connected and starts reading.
    void open();
    // Queues one framed message; closes the connection when the bytes waiting
    // would pass the server's per-client limit.
    void queue(std::string frame);

private:
    void waitForData();
    void readAvailable();
    void writeQueued();
    // Ends the connection once, raising Disconnected.
    void close();

    ERPCServer& server_;
    const ClientId id_;
    asio::ip::tcp::socket socket_;
    asio::strand<asio::any_io_executor> strand_;
    FrameDecoder decoder_;
    std::atomic<size_t> queuedBytes_{0};
    // On the strand: frames waiting, and those being written.
    std::vector<std::string> waiting_;
    std::vector<std::string> writing_;
    bool closed_ = false;
};

}  // namespace vellora::messaging

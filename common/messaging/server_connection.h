// One accepted connection of ERPCServer.
//
// Reading and closing run on the connection's strand. Sending may be called
// from any thread: when nothing of the connection is waiting to be written,
// the message is written straight away from the sender's thread (no thread
// hop, which keeps a broadcast to a thousand clients quick); what the socket
// cannot take at once waits in the write queue, which the strand drains.
// writeMutex_ guards the write queue and the socket's file descriptor against
// closing, so a direct write never reaches a descriptor that was closed and
// reused meanwhile.
//
// An idle connection holds no read buffer: it waits for readability and then
// reads into a buffer of the reading thread.
#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>
#include <memory>
#include <mutex>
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
    // Sends one framed message, or queues what the socket cannot take at
    // once. Closes the connection when the bytes waiting would pass the
    // server's per-client limit. False, nothing sent, once the connection is
    // closed or marked for closing: from that moment every send is refused,
    // although the strand closes the socket a moment later.
    [[nodiscard]] bool queue(std::string frame);

  private:
    void waitForData();
    void readAvailable();
    // On the strand: writes the queue out until it is empty.
    void writeQueued();
    // On the strand: ends the connection once, raising Disconnected.
    void close();
    // Marks the connection closed for writing and has the strand close it.
    // The caller holds writeMutex_.
    void closeSoon();

    ERPCServer& server_;
    const ClientId id_;
    asio::ip::tcp::socket socket_;
    asio::strand<asio::any_io_executor> strand_;
    FrameDecoder decoder_;  // on the strand
    bool closed_ = false;   // on the strand

    std::mutex writeMutex_;             // guards the members below and the descriptor's life
    bool writeClosed_ = false;          // closed or marked for closing
    bool writing_ = false;              // the strand is draining the queue
    std::vector<std::string> waiting_;  // frames, or their unsent tails
    size_t waitingBytes_ = 0;
};

}  // namespace vellora::messaging

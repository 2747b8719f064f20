// One accepted connection of ERPCServer.
//
// Reading, frame deadlines and closing run on the connection's strand.
// Sending may be called from any thread: when nothing of the connection is
// waiting to be written, the message is written straight away from the
// sender's thread (no thread hop, which keeps a broadcast to a thousand
// clients quick); what the socket cannot take at once waits in the write
// queue, which the strand drains. writeMutex_ guards the write queue and the
// socket's file descriptor against closing, so a direct write never reaches a
// descriptor that was closed and reused meanwhile.
//
// Messages are shared frames: a broadcast's one buffer is referenced, not
// copied, by every connection that holds it. The per-client limit counts
// every byte the connection holds, queued or being written.
//
// An idle connection holds no read buffer: it waits for readability and then
// reads into a buffer of the reading thread. The connection counts as one of
// the server's activities while it lives.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "common/messaging/frame_codec.h"
#include "common/messaging/transport_event.h"

namespace vellora::messaging {

class ERPCServer;

class ServerConnection : public std::enable_shared_from_this<ServerConnection> {
  public:
    ServerConnection(ERPCServer& server, ClientId id, boost::asio::ip::tcp::socket socket,
                     std::string address);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Raises Connected and starts reading.
    void open();
    // Sends one frame, or queues what the socket cannot take at once. Closes
    // the connection when the bytes it holds would pass the server's
    // per-client limit. False, nothing sent, once the connection is closed or
    // marked for closing: from that moment every send is refused, although
    // the strand closes the socket a moment later.
    [[nodiscard]] bool queue(const SharedFrame& frame);
    // Marks the connection closed for writing and has the strand close it.
    // Any thread.
    void closeSoon();

    const std::string& address() const noexcept { return address_; }

  private:
    using Clock = std::chrono::steady_clock;
    struct PendingWrite {
        SharedFrame frame;
        size_t offset;  // bytes of it already written
    };

    void waitForData();
    void readAvailable();
    // On the strand: keeps the server's count of unfinished frame bytes and
    // this connection's frame deadline up to date after a read.
    void trackUnfinishedFrame(bool completedFrame);
    // On the strand: writes the queue out until it is empty.
    void writeQueued();
    // On the strand: ends the connection once, raising Disconnected.
    void close();
    // The caller holds writeMutex_.
    void closeSoonLocked();

    ERPCServer& server_;
    const ClientId id_;
    const std::string address_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::strand<boost::asio::any_io_executor> strand_;

    // On the strand.
    FrameDecoder decoder_;
    boost::asio::steady_timer frameDeadline_;
    Clock::time_point frameBegan_;
    size_t reportedUnfinished_ = 0;  // unfinished frame bytes the server knows of
    bool closed_ = false;

    std::mutex writeMutex_;     // guards the members below and the descriptor's life
    bool writeClosed_ = false;  // closed or marked for closing
    bool writing_ = false;      // the strand is draining the queue
    std::deque<PendingWrite> waiting_;
    size_t heldBytes_ = 0;  // unsent bytes queued or being written
};

}  // namespace vellora::messaging

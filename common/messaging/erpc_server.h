// ERPCServer: the server endpoint of the TCP message transport.
//
// Listens on every local IPv4 address, reads framed messages (frame_codec.h)
// from each connection and hands every connection, disconnection and message
// to one handler. Handler calls are serialized: at most one runs at a time,
// on one of the I/O threads, never on the caller's. Events of one connection
// arrive in order: Connected, its messages, Disconnected.
//
// Its I/O runs on a Boost.Asio io_context: the program's shared one (see
// net::IoThreads), or, built without one, a pool of its own.
//
// Hardening for a server that anyone on the network can reach:
// - a frame of length 0 or above 1 MiB ends that connection only;
// - at most maxConnections are open, and at most maxConnectionsPerAddress
//   from one address; further ones are accepted and closed at once;
// - a client holding more than 4 MiB of messages it has not read (queued or
//   being written) is disconnected; a broadcast is one buffer that every
//   connection shares, so a crowd that does not read costs little;
// - a frame must be complete within 30 s of its first byte, and the bytes of
//   unfinished frames across all connections have a budget (64 MiB): past
//   it, the connections with the oldest unfinished frames are closed;
// - an idle connection holds no read buffer; TCP keepalive ends connections
//   whose machine vanished;
// - out of file descriptors, accepting pauses (100 ms, growing) instead of
//   spinning.
// Refusals and pauses are told to the notice handler, at most once a minute
// per address or cause.
//
// Thread-safe: send(), sendFrame(), broadcast() and clients() may be called
// from any thread, including from the handler. The setters, start() and stop() belong
// to the owning thread; stop() must not be called from the handler, and the
// shared io_context must be running while stop() waits.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/messaging/admission.h"
#include "common/messaging/frame_codec.h"
#include "common/messaging/notice_limiter.h"
#include "common/messaging/transport_event.h"
#include "common/messaging/unfinished_frames.h"

namespace vellora::net {
class IoThreads;
}

namespace vellora::messaging {

class ServerConnection;
class Listener;

class ERPCServer {
  public:
    using Handler = std::function<void(const TransportEvent&)>;
    // Called on an I/O thread with one line for the log, never under a lock
    // of the transport.
    using NoticeHandler = std::function<void(const std::string&)>;

    static constexpr size_t kDefaultMaxConnections = 1024;
    static constexpr size_t kDefaultMaxConnectionsPerAddress = 32;
    static constexpr size_t kMaxHeldBytesPerClient = 4 * 1024 * 1024;
    static constexpr std::chrono::seconds kDefaultFrameDeadline{30};
    static constexpr size_t kDefaultUnfinishedFrameBudget = 64 * 1024 * 1024;
    // Connections one thread writes a broadcast to before it takes the next
    // share: enough to outweigh waking a thread, few enough that a thousand
    // clients are spread over every processor.
    static constexpr size_t kBroadcastShare = 128;

    // With an I/O pool of its own, started by start().
    ERPCServer();
    // On the program's shared io_context, which the owner runs.
    explicit ERPCServer(boost::asio::io_context& io);
    ~ERPCServer();
    ERPCServer(const ERPCServer&) = delete;
    ERPCServer& operator=(const ERPCServer&) = delete;

    // Bounds of the server's own thread pool (without a shared context). The
    // pool serves any number of connections with non-blocking I/O and runs
    // the handler one call at a time, so threads beyond the processor count
    // only contend: it runs `initial` threads, but no more than the machine
    // has processors. Refused unless 0 < initial <= largest and not started.
    bool setThreadLimits(int initial, int largest);
    // Each refused (false) once started; maxConnections also for 0. A
    // per-address limit of 0 means none.
    bool setMaxConnections(size_t maxConnections);
    bool setMaxConnectionsPerAddress(size_t maxConnections);
    bool setFrameDeadline(std::chrono::milliseconds deadline);
    bool setUnfinishedFrameBudget(size_t bytes);
    bool setNoticeHandler(NoticeHandler notices);

    // Listens on 0.0.0.0:port with the system's largest accept backlog, so
    // that a room of clients connecting at once is not reset. Port 0 picks a
    // free port (see port()). False if started already, port outside
    // 0..65535 or the bind fails (errorText() says why).
    [[nodiscard]] bool start(int port, Handler handler);
    // Closes all connections and the listening socket and returns when no
    // handler of this server runs or can run any more. No events are raised
    // for the connections it closes.
    void stop();

    ServerEventKind eventKind(const TransportEvent& event) const;
    ClientId eventClient(const TransportEvent& event) const;
    std::string_view eventData(const TransportEvent& event) const;

    // Every open connection, in the order they connected.
    std::vector<ClientId> clients() const;
    // Queues one message for the client. False for empty bytes, bytes over
    // the frame limit, a client not connected (or being disconnected, for
    // instance for not reading) or a server not started.
    bool send(ClientId client, std::string_view bytes);
    // The same for a frame made once (makeSharedFrame) and sent to many:
    // every connection holds the one buffer.
    bool sendFrame(ClientId client, const SharedFrame& frame);
    // Sends one frame to every open connection, as sendFrame() does, and
    // returns once each has written or queued it: the frames of two
    // broadcasts reach every client in the order they were made. Fire and
    // forget: a client gone meanwhile, or refused for holding too much,
    // misses it. A crowd is written by the caller and the I/O threads
    // together (net::shareWork).
    void broadcast(const SharedFrame& frame);

    uint16_t port() const { return port_; }
    const std::string& errorText() const { return errorText_; }

  private:
    friend class ServerConnection;
    friend class Listener;

    bool configurable() const;
    // Called by the listener on an I/O thread.
    void accepted(boost::asio::ip::tcp::socket socket);
    void notice(const std::string& key, const std::string& text);
    // Called by a connection, on its strand.
    void deliver(const TransportEvent& event);
    void forget(ClientId client, const std::string& address);
    void unfinishedFrame(ClientId client, size_t bytes, UnfinishedFrames::Clock::time_point began);
    // Called by connections and the listener as they come and go.
    void activityStarted();
    void activityEnded();

    boost::asio::io_context* io_;
    std::unique_ptr<net::IoThreads> ownThreads_;  // without a shared context
    int threadCount_ = 5;
    size_t maxConnections_ = kDefaultMaxConnections;
    size_t maxPerAddress_ = kDefaultMaxConnectionsPerAddress;
    std::chrono::milliseconds frameDeadline_ = kDefaultFrameDeadline;
    size_t unfinishedBudget_ = kDefaultUnfinishedFrameBudget;
    Handler handler_;
    NoticeHandler notices_;
    std::shared_ptr<Listener> listener_;
    uint16_t port_ = 0;
    std::string errorText_;

    // Serializes handler calls; held for the duration of each call.
    std::mutex handlerMutex_;
    std::atomic<bool> stopping_{false};

    // Guards connections_, admission_ and nextClient_.
    mutable std::mutex connectionsMutex_;
    std::map<ClientId, std::shared_ptr<ServerConnection>> connections_;
    std::unique_ptr<Admission> admission_;
    ClientId nextClient_ = 1;

    // Guards unfinished_.
    std::mutex unfinishedMutex_;
    std::unique_ptr<UnfinishedFrames> unfinished_;

    // Guards noticeLimiter_.
    std::mutex noticeMutex_;
    NoticeLimiter noticeLimiter_;

    // Connections and the listener alive, whose handlers may still run;
    // stop() waits for none.
    std::mutex activityMutex_;
    std::condition_variable activityEnded_;
    size_t activities_ = 0;
};

}  // namespace vellora::messaging

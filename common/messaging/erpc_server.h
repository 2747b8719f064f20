// ERPCServer: the server endpoint of the TCP message transport.
//
// Listens on every local IPv4 address, reads framed messages (frame_codec.h)
// from each connection and hands every connection, disconnection and message
// to one handler. Handler calls are serialized: at most one runs at a time,
// on one of the transport's threads, never on the caller's. Events of one
// connection arrive in order: Connected, its messages, Disconnected.
//
// Hardening for a server that anyone on the network can reach:
// - a frame of length 0 or above 1 MiB ends that connection only;
// - at most maxConnections are open; further ones are accepted and closed;
// - a client whose unsent messages exceed 4 MiB is disconnected;
// - an idle connection holds no read buffer, and a half-sent frame costs only
//   that connection the bytes received so far.
//
// Thread-safe: send() and clients() may be called from any thread, including
// from the handler. start() and stop() belong to the owning thread; stop()
// must not be called from the handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/messaging/transport_event.h"

namespace asio {
class io_context;
}

namespace vellora::messaging {

class ServerConnection;

class ERPCServer {
  public:
    using Handler = std::function<void(const TransportEvent&)>;

    static constexpr size_t kDefaultMaxConnections = 1024;
    static constexpr size_t kMaxQueuedBytesPerClient = 4 * 1024 * 1024;

    ERPCServer();
    ~ERPCServer();
    ERPCServer(const ERPCServer&) = delete;
    ERPCServer& operator=(const ERPCServer&) = delete;

    // Bounds of the transport's thread pool. The pool serves any number of
    // connections with non-blocking I/O and runs the handler one call at a
    // time, so threads beyond the processor count only contend: it runs
    // `initial` threads, but no more than the machine has processors.
    // Refused unless 0 < initial <= largest and not started.
    bool setThreadLimits(int initial, int largest);
    // Refused (false) once started or for 0.
    bool setMaxConnections(size_t maxConnections);

    // Listens on 0.0.0.0:port with the system's largest accept backlog, so
    // that a room of clients connecting at once is not reset. Port 0 picks a
    // free port (see port()). False if started already, port outside
    // 0..65535 or the bind fails (errorText() says why).
    [[nodiscard]] bool start(int port, Handler handler);
    // Closes all connections and the listening socket and returns when no
    // handler runs any more and every transport thread has ended. No events
    // are raised for the connections it closes.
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

    uint16_t port() const { return port_; }
    const std::string& errorText() const { return errorText_; }

  private:
    friend class ServerConnection;

    void startAccept();
    // Called by a connection, on its strand.
    void deliver(const TransportEvent& event);
    void forget(ClientId client);

    int threadCount_ = 5;
    size_t maxConnections_ = kDefaultMaxConnections;
    Handler handler_;
    std::unique_ptr<asio::io_context> io_;
    struct Listener;
    std::unique_ptr<Listener> listener_;
    std::vector<std::thread> threads_;
    uint16_t port_ = 0;
    std::string errorText_;

    // Serializes handler calls; held for the duration of each call.
    std::mutex handlerMutex_;
    std::atomic<bool> stopping_{false};

    // Guards connections_ and nextClient_.
    mutable std::mutex connectionsMutex_;
    std::map<ClientId, std::shared_ptr<ServerConnection>> connections_;
    ClientId nextClient_ = 1;
};

}  // namespace vellora::messaging

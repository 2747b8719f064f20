#include "common/messaging/erpc_server.h"

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "common/messaging/frame_codec.h"
#include "common/messaging/server_connection.h"

namespace vellora::messaging {

namespace {
// The kernel's largest accept queue: with a short one, a burst of clients
// connecting at once (a room full of listeners starting their programs) had
// connections reset.
constexpr int kListenBacklog = asio::socket_base::max_listen_connections;
}  // namespace

struct ERPCServer::Listener {
    explicit Listener(asio::io_context& io) : acceptor(io) {}
    asio::ip::tcp::acceptor acceptor;
};

ERPCServer::ERPCServer() = default;

ERPCServer::~ERPCServer() {
    stop();
}

bool ERPCServer::setThreadLimits(int initial, int largest) {
    if (io_ || initial <= 0 || largest < initial) return false;
    int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threadCount_ = std::min(initial, processors);
    return true;
}

bool ERPCServer::setMaxConnections(size_t maxConnections) {
    if (io_ || maxConnections == 0) return false;
    maxConnections_ = maxConnections;
    return true;
}

bool ERPCServer::start(int port, Handler handler) {
    if (io_) {
        errorText_ = "already started";
        return false;
    }
    if (port < 0 || port > 65535) {
        errorText_ = "port " + std::to_string(port) + " is outside 0..65535";
        return false;
    }
    auto io = std::make_unique<asio::io_context>(threadCount_);
    auto listener = std::make_unique<Listener>(*io);
    asio::error_code ec;
    asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::any(), static_cast<uint16_t>(port));
    auto& acceptor = listener->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(kListenBacklog, ec);
    if (!ec) port_ = acceptor.local_endpoint(ec).port();
    if (ec) {
        errorText_ = "cannot listen on port " + std::to_string(port) + ": " + ec.message();
        return false;
    }
    errorText_.clear();
    handler_ = std::move(handler);
    stopping_ = false;
    io_ = std::move(io);
    listener_ = std::move(listener);
    startAccept();
    threads_.reserve(static_cast<size_t>(threadCount_));
    for (int i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { io_->run(); });
    return true;
}

void ERPCServer::startAccept() {
    listener_->acceptor.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            std::shared_ptr<ServerConnection> connection;
            {
                std::lock_guard lock(connectionsMutex_);
                if (connections_.size() < maxConnections_) {
                    ClientId id = nextClient_++;
                    connection = std::make_shared<ServerConnection>(*this, id, std::move(socket));
                    connections_.emplace(id, connection);
                }
            }
            if (connection) connection->open();
            // Over the limit: the socket closes as it goes out of scope here.
        }
        // Other accept errors (too many open files, a connection reset while
        // queued) concern that one attempt; keep listening.
        startAccept();
    });
}

void ERPCServer::stop() {
    if (!io_) return;
    stopping_ = true;
    io_->stop();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    listener_.reset();
    {
        std::lock_guard lock(connectionsMutex_);
        connections_.clear();
    }
    // Destroying the context destroys the operations still pending, and with
    // them the last references to the connections, which closes their sockets.
    io_.reset();
    handler_ = nullptr;
}

ServerEventKind ERPCServer::eventKind(const TransportEvent& event) const {
    return event.kind;
}

ClientId ERPCServer::eventClient(const TransportEvent& event) const {
    return event.client;
}

std::string_view ERPCServer::eventData(const TransportEvent& event) const {
    return event.data;
}

std::vector<ClientId> ERPCServer::clients() const {
    std::lock_guard lock(connectionsMutex_);
    std::vector<ClientId> ids;
    ids.reserve(connections_.size());
    for (const auto& entry : connections_) ids.push_back(entry.first);
    return ids;
}

bool ERPCServer::send(ClientId client, std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxFrameLength) return false;
    std::shared_ptr<ServerConnection> connection;
    {
        std::lock_guard lock(connectionsMutex_);
        auto it = connections_.find(client);
        if (it == connections_.end()) return false;
        connection = it->second;
    }
    std::string frame;
    frame.reserve(kFrameHeaderLength + bytes.size());
    appendFrame(frame, bytes);
    return connection->queue(std::move(frame));
}

void ERPCServer::deliver(const TransportEvent& event) {
    std::lock_guard lock(handlerMutex_);
    if (!stopping_ && handler_) handler_(event);
}

void ERPCServer::forget(ClientId client) {
    std::lock_guard lock(connectionsMutex_);
    connections_.erase(client);
}

}  // namespace vellora::messaging

/*
 * Implements the server. start() sets up the I/O context (a pool of its own or the shared one), a
 * Listener, Admission and UnfinishedFrames; the listener hands each accepted socket to accepted(),
 * which admits and registers a ServerConnection, and connections call back deliver(), forget(),
 * unfinishedFrame() and the activity counters. Separate mutexes guard the connection map, handler
 * calls, unfinished-frame accounting, notices and the activity count. Connection methods such as
 * open(), queue() and closeSoon() are called after connectionsMutex_ is released. stop() sets
 * stopping_, closes the connections and the listener, and waits for the activity count to reach
 * zero before dropping the pool and the handler.
 */
#include "common/messaging/erpc_server.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "common/messaging/listener.h"
#include "common/messaging/server_connection.h"
#include "common/net/io_threads.h"
#include "common/net/shared_work.h"

namespace vellora::messaging {

namespace asio = boost::asio;

ERPCServer::ERPCServer() : io_(nullptr) {}

ERPCServer::ERPCServer(asio::io_context& io) : io_(&io) {}

ERPCServer::~ERPCServer() {
    stop();
}

bool ERPCServer::configurable() const {
    return !listener_;
}

bool ERPCServer::setThreadLimits(int initial, int largest) {
    if (!configurable() || initial <= 0 || largest < initial) return false;
    // hardware_concurrency() may return 0, hence the floor of 1; for example, initial 8 on 4
    // processors runs 4 threads.
    int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threadCount_ = std::min(initial, processors);
    return true;
}

bool ERPCServer::setMaxConnections(size_t maxConnections) {
    if (!configurable() || maxConnections == 0) return false;
    maxConnections_ = maxConnections;
    return true;
}

bool ERPCServer::setMaxConnectionsPerAddress(size_t maxConnections) {
    if (!configurable()) return false;
    maxPerAddress_ = maxConnections;
    return true;
}

bool ERPCServer::setFrameDeadline(std::chrono::milliseconds deadline) {
    if (!configurable() || deadline.count() <= 0) return false;
    frameDeadline_ = deadline;
    return true;
}

bool ERPCServer::setUnfinishedFrameBudget(size_t bytes) {
    if (!configurable()) return false;
    unfinishedBudget_ = bytes;
    return true;
}

bool ERPCServer::setNoticeHandler(NoticeHandler notices) {
    if (!configurable()) return false;
    notices_ = std::move(notices);
    return true;
}

bool ERPCServer::start(int port, Handler handler) {
    if (listener_) {
        errorText_ = "already started";
        return false;
    }
    if (port < 0 || port > 65535) {
        errorText_ = "port " + std::to_string(port) + " is outside 0..65535";
        return false;
    }
    bool ownIo = io_ == nullptr;
    if (ownIo) {
        ownThreads_ = std::make_unique<net::IoThreads>(threadCount_);
        io_ = &ownThreads_->context();
    }
    auto listener = std::make_shared<Listener>(*this, *io_);
    if (auto ec = listener->listen(port)) {
        errorText_ = "cannot listen on port " + std::to_string(port) + ": " + ec.message();
        listener.reset();
        // On a failed listen the pool is dropped and io_ reset, so the server stays configurable
        // and start() can be retried.
        if (ownIo) {
            ownThreads_.reset();
            io_ = nullptr;
        }
        return false;
    }
    errorText_.clear();
    port_ = listener->port();
    handler_ = std::move(handler);
    // Admission and the budget exist before the listener starts, so accepted() and
    // unfinishedFrame() find them; stopping_ is reset for a start after stop().
    admission_ = std::make_unique<Admission>(maxConnections_, maxPerAddress_);
    unfinished_ = std::make_unique<UnfinishedFrames>(unfinishedBudget_);
    stopping_ = false;
    listener_ = std::move(listener);
    listener_->start();
    if (ownThreads_) ownThreads_->start();
    return true;
}

void ERPCServer::stop() {
    if (!listener_) return;
    std::vector<std::shared_ptr<ServerConnection>> open;
    {
        // Under the lock, so that no connection is taken in after this.
        std::lock_guard lock(connectionsMutex_);
        // Set under the same lock that accepted() checks, so no connection is registered after
        // this; the map is moved out so that connections are closed without holding the lock.
        stopping_ = true;
        for (auto& entry : connections_) open.push_back(std::move(entry.second));
        connections_.clear();
    }
    listener_->close();
    listener_.reset();
    for (const auto& connection : open) connection->closeSoon();
    open.clear();
    {
        std::unique_lock lock(activityMutex_);
        // Each live connection and the listener count one activity; zero means no handler call can
        // come any more, so only now are the pool, handler, admission and budget released.
        activityEnded_.wait(lock, [this] { return activities_ == 0; });
    }
    if (ownThreads_) {
        ownThreads_.reset();
        io_ = nullptr;
    }
    handler_ = nullptr;
    admission_.reset();
    unfinished_.reset();
}

void ERPCServer::accepted(asio::ip::tcp::socket socket) {
    boost::system::error_code ec;
    // remote_endpoint fails if the peer already went; the socket is then just dropped.
    std::string address = socket.remote_endpoint(ec).address().to_string();
    if (ec) return;  // gone already
    std::shared_ptr<ServerConnection> connection;
    Admission::Verdict verdict;
    size_t perAddress = 0, total = 0;
    {
        std::lock_guard lock(connectionsMutex_);
        if (stopping_) return;
        verdict = admission_->admit(address);
        // The limits are copied under the lock for the notice text, which is built outside it.
        perAddress = admission_->perAddress();
        total = admission_->total();
        if (verdict == Admission::Verdict::Admitted) {
            // Ids only grow, so the map's order is connection order, which clients() returns.
            ClientId id = nextClient_++;
            connection = std::make_shared<ServerConnection>(*this, id, std::move(socket), address);
            connections_.emplace(id, connection);
        }
    }
    switch (verdict) {
        case Admission::Verdict::Admitted:
            connection->open();
            return;
        // A refused socket closes as it goes out of scope here.
        case Admission::Verdict::TooManyFromAddress:
            notice("address " + address, "refused a connection from " + address + ": it has " +
                                             std::to_string(perAddress) +
                                             " open, the most one address may hold");
            return;
        case Admission::Verdict::TooManyConnections:
            notice("total", "refused a connection from " + address + ": " + std::to_string(total) +
                                " connections are open, the most the server takes");
            return;
    }
}

void ERPCServer::notice(const std::string& key, const std::string& text) {
    if (!notices_) return;
    std::optional<size_t> heldBack;
    {
        std::lock_guard lock(noticeMutex_);
        // The limiter returns nothing to suppress a notice, or how many with this key were held
        // back; with 3 held back the text ends in "(and 3 alike since the last notice)". The
        // handler runs after noticeMutex_ is released.
        heldBack = noticeLimiter_.admit(key, NoticeLimiter::Clock::now());
    }
    if (!heldBack) return;
    if (*heldBack == 0) {
        notices_(text);
    } else {
        notices_(text + " (and " + std::to_string(*heldBack) + " alike since the last notice)");
    }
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
    SharedFrame frame = makeSharedFrame(bytes);
    // makeSharedFrame gives null for an empty or oversized payload, so those return false.
    return frame && sendFrame(client, frame);
}

bool ERPCServer::sendFrame(ClientId client, const SharedFrame& frame) {
    if (!frame) return false;
    std::shared_ptr<ServerConnection> connection;
    {
        std::lock_guard lock(connectionsMutex_);
        auto it = connections_.find(client);
        if (it == connections_.end()) return false;
        // The shared_ptr keeps the connection alive for queue() even if forget() erases it
        // meanwhile.
        connection = it->second;
    }
    return connection->queue(frame);
}

void ERPCServer::broadcast(const SharedFrame& frame) {
    if (!frame) return;
    std::vector<std::shared_ptr<ServerConnection>> open;
    {
        std::lock_guard lock(connectionsMutex_);
        // Once stop() has begun, broadcasts are dropped.
        if (stopping_) return;
        open.reserve(connections_.size());
        for (const auto& entry : connections_) open.push_back(entry.second);
    }
    if (open.empty()) return;
    size_t processors = std::max(1u, std::thread::hardware_concurrency());
    // The caller and up to processors-1 I/O threads take shares of kBroadcastShare connections;
    // 1000 connections make 8 shares, the last of 104. The reference captures hold because
    // shareWork returns only once each connection has the frame; queue()'s result is ignored.
    net::shareWork(*io_, open.size(), kBroadcastShare, processors - 1,
                   [&](size_t i) { (void)open[i]->queue(frame); });
}

void ERPCServer::deliver(const TransportEvent& event) {
    std::lock_guard lock(handlerMutex_);
    // The lock serializes handler calls; since stopping_ is checked under it, no call starts once
    // stop() has set it.
    if (!stopping_ && handler_) handler_(event);
}

void ERPCServer::forget(ClientId client, const std::string& address) {
    std::shared_ptr<ServerConnection> last;  // released after the lock
    std::lock_guard lock(connectionsMutex_);
    auto it = connections_.find(client);
    if (it != connections_.end()) {
        last = std::move(it->second);
        connections_.erase(it);
    }
    // The slot is released whether or not the id was still in the map, which stop() may have
    // emptied; admission_ is null once stop() has finished.
    if (admission_) admission_->release(address);
}

void ERPCServer::unfinishedFrame(ClientId client, size_t bytes,
                                 UnfinishedFrames::Clock::time_point began) {
    std::vector<ClientId> toClose;
    {
        std::lock_guard lock(unfinishedMutex_);
        if (!unfinished_) return;
        // update() returns the clients to close; they are looked up and closed after
        // unfinishedMutex_ is released, and one already gone is skipped.
        toClose = unfinished_->update(client, bytes, began);
    }
    for (ClientId id : toClose) {
        std::shared_ptr<ServerConnection> connection;
        {
            std::lock_guard lock(connectionsMutex_);
            auto it = connections_.find(id);
            if (it != connections_.end()) connection = it->second;
        }
        if (!connection) continue;
        connection->closeSoon();
        notice("frame budget", "closed the connection of " + connection->address() +
                                   ": unfinished messages of all clients held too much memory, "
                                   "and its was the oldest");
    }
}

void ERPCServer::activityStarted() {
    std::lock_guard lock(activityMutex_);
    ++activities_;
}

void ERPCServer::activityEnded() {
    std::lock_guard lock(activityMutex_);
    // Notified under the mutex, so stop()'s wait cannot miss the last end.
    if (--activities_ == 0) activityEnded_.notify_all();
}

}  // namespace vellora::messaging

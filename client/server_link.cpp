/*
 * Runs the connection to the server on a thread of its own: run() makes the first attempt and
 * publishes its result, then loops between waiting for a drop or a delay and reconnecting.
 * attempt() builds a fresh ERPCClient per try and tags its event handler with a generation number,
 * so a handler of an earlier connection cannot mark the current one dropped. The owner's thread,
 * the link thread and the transport event threads share client_, dropped_, stopping_ and
 * lastError_ under mutex_. The condition variable wakes the link thread on a drop or on stop().
 */
#include "client/server_link.h"

#include <algorithm>

#include "common/messaging/erpc_client.h"
#include "common/messaging/message_packet.h"
#include "common/text/system_texts.h"

namespace vellora::client {

using messaging::ClientEvent;
using messaging::ClientEventKind;
using messaging::ERPCClient;

ServerLink::ServerLink(std::optional<net::HostPort> server, Callbacks callbacks, Backoff backoff)
    : server_(std::move(server)), callbacks_(std::move(callbacks)), backoff_(backoff) {}

ServerLink::~ServerLink() {
    stop();
}

void ServerLink::start() {
    // A second call while the thread exists does nothing.
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { run(); });
}

void ServerLink::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Closing after the join also closes a client that an attempt, still running when stop()
    // began, installed before the thread returned.
    closeCurrent();
}

bool ServerLink::sendSongRequest(std::string_view title, std::string_view address) {
    // A packet of its own: the event thread unpacks into another one.
    messaging::MessagePacket packet;
    packet.append(text::systemTexts().songRequest);
    packet.append(title);
    packet.append(address);
    std::string bytes = packet.pack();
    std::lock_guard lock(mutex_);
    // send() only queues the bytes to the event thread: it never blocks.
    return client_ && !dropped_ && client_->send(bytes);
}

std::string ServerLink::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void ServerLink::report(LinkState state) {
    if (callbacks_.stateChanged) callbacks_.stateChanged(state);
}

void ServerLink::run() {
    report(LinkState::Connecting);
    bool connected = attempt();
    // Stored before any report, so a callback reading serverConnected() sees the outcome it
    // reports.
    serverConnected_ = connected;
    if (stopping()) return;  // an attempt cut short by stop() tells nothing
    report(connected ? LinkState::Connected : LinkState::Failed);
    if (callbacks_.firstAttemptEnded) callbacks_.firstAttemptEnded(connected);
    if (!server_) return;  // no address to try again

    bool stood = connected;  // a connection stood at some time
    std::chrono::milliseconds delay = backoff_.first;
    for (;;) {
        if (connected) {
            if (!waitForDrop()) return;
            closeCurrent();
            report(LinkState::Disconnected);
            delay = backoff_.first;
        }
        if (!waitFor(delay)) return;
        // Doubled after each wait: with the defaults, repeated failures wait 1, 2, 4, 8, 16, then
        // 30 s each, since 32 s is capped.
        delay = std::min(delay * 2, backoff_.longest);
        report(LinkState::Connecting);
        connected = attempt();
        if (stopping()) return;
        if (connected) stood = true;
        // Once a connection has stood, a failed retry reads as Disconnected rather than Failed.
        report(connected ? LinkState::Connected
                         : (stood ? LinkState::Disconnected : LinkState::Failed));
    }
}

bool ServerLink::attempt() {
    if (!server_) {
        std::lock_guard lock(mutex_);
        lastError_ = "the server address is not HOST or HOST:PORT";
        return false;
    }
    unsigned generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        // Each attempt gets a new tag and a cleared drop flag before its handler can fire.
        generation = ++generation_;
        dropped_ = false;
    }
    auto client = std::make_unique<ERPCClient>();
    // Runs on the client's event thread; a packet of its own per call.
    auto onEvent = [this, generation](const ClientEvent& event) {
        if (event.kind == ClientEventKind::Data) {
            messaging::MessagePacket packet;
            packet.unpack(event.data);
            if (packet.field(1) == text::systemTexts().nowPlaying && callbacks_.nowPlaying) {
                callbacks_.nowPlaying(packet.field(2));
            }
            return;
        }
        {
            std::lock_guard lock(mutex_);
            // An event from a connection older than the latest attempt is ignored.
            if (generation != generation_) return;
            dropped_ = true;
            lastError_ = "the server ended the connection";
        }
        wake_.notify_all();
    };
    // Connecting runs without the lock, so stop() and sendSongRequest() are not held up while it
    // waits.
    bool ok = client->connect(server_->port, server_->host, onEvent);
    std::lock_guard lock(mutex_);
    if (!ok) {
        lastError_ = client->errorText();
        return false;
    }
    lastError_.clear();
    client_ = std::move(client);
    return true;
}

bool ServerLink::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

bool ServerLink::waitFor(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    // True only when the delay ran out with no stop requested.
    return !wake_.wait_for(lock, delay, [this] { return stopping_; });
}

bool ServerLink::waitForDrop() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || dropped_; });
    return !stopping_;
}

void ServerLink::closeCurrent() {
    std::unique_ptr<ERPCClient> client;
    {
        std::lock_guard lock(mutex_);
        client = std::move(client_);
    }
    // close() joins the event thread: never under the lock, which the
    // event thread's handler takes.
    if (client) client->close();
}

}  // namespace vellora::client

/*
 * Implements the client side. connect() resolves and connects on the caller's thread by running
 * the connection's own io_context for a bounded time, then hands that io_context to one event
 * thread that reads, decodes frames and calls the handler. send() builds each frame on the
 * caller's thread and posts it to the event thread, where frames gather in `waiting` while one
 * write of `writing` is in flight. close() posts beginClose(), which drains queued frames within
 * kFlushTimeout and stops the io_context; close() then joins the thread and destroys the
 * connection.
 */
#include "common/messaging/erpc_client.h"

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <vector>

#include "common/messaging/frame_codec.h"
#include "common/net/keepalive.h"

namespace vellora::messaging {

namespace asio = boost::asio;
using boost::system::error_code;

// Lives on the event thread once connected: every member but `accepting`
// is touched only there.
struct ERPCClient::Connection {
    // How long close() waits for queued messages to go out.
    static constexpr std::chrono::seconds kFlushTimeout{2};

    // socket and deadline take `io` by reference, which works because `io` is declared first and
    // so is constructed first.
    explicit Connection(ERPCClient::Handler h) : socket(io), deadline(io), handler(std::move(h)) {}

    void startReading() {
        socket.async_read_some(asio::buffer(readBuffer), [this](error_code ec, size_t n) {
            if (ec) return end();
            // The payload view points into readBuffer or the decoder and is valid only during the
            // handler call; once closing, data is dropped because close() raises no event.
            auto status = decoder.feed({readBuffer.data(), n}, [this](std::string_view payload) {
                if (!closing && handler) handler({ClientEventKind::Data, payload});
            });
            // A bad length ends the connection as a peer close would, with one Closed event.
            if (status != FrameDecoder::Status::Ok) return end();
            startReading();
        });
    }

    void queue(std::string frame) {
        if (ended) return;
        waiting.push_back(std::move(frame));
        // Only one async_write may be in flight on the socket; while one is, its completion sends
        // what gathered in `waiting`.
        if (writing.empty()) writeQueued();
    }

    void writeQueued() {
        // All waiting frames go out as one gathered write; the buffers point into `writing`, which
        // stays untouched until the completion clears it. For example, two sends made during a
        // write leave together in the next round.
        writing.swap(waiting);
        std::vector<asio::const_buffer> buffers;
        for (const std::string& frame : writing) buffers.emplace_back(asio::buffer(frame));
        asio::async_write(socket, buffers, [this](error_code ec, size_t) {
            writing.clear();
            // After an error `ended` is set, so while closing the else branch still calls finish()
            // and the event thread can end.
            if (ec) end();
            if (!ended && !waiting.empty()) {
                writeQueued();
            } else if (closing) {
                finish();
            }
        });
    }

    // The owner closes: let queued messages go out, within a bound.
    void beginClose() {
        closing = true;
        // The timer bounds the flush: if writes stall, finish() runs after kFlushTimeout anyway.
        deadline.expires_after(kFlushTimeout);
        deadline.async_wait([this](error_code ec) {
            if (!ec) finish();
        });
        // Nothing in flight means nothing waits either, since queue() starts a write whenever
        // `writing` is empty.
        if (writing.empty()) finish();
    }

    void finish() {
        ended = true;
        error_code ec;
        // Errors are ignored because end() may have closed the socket already; stopping io makes
        // run() return on the event thread, which close() joins.
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        socket.close(ec);
        io.stop();
    }

    // The connection ended by itself: tell the handler once.
    void end() {
        if (ended) return;
        ended = true;
        // Cleared so that send() on other threads refuses from now on; the io_context keeps
        // running under its work guard until close().
        accepting = false;
        error_code ec;
        socket.close(ec);
        if (!closing && handler) handler({ClientEventKind::Closed, {}});
    }

    // Concurrency hint 1: one thread at a time runs this context.
    asio::io_context io{1};
    asio::ip::tcp::socket socket;
    asio::steady_timer deadline;
    ERPCClient::Handler handler;
    std::atomic<bool> accepting{false};  // send() may queue
    bool ended = false;
    bool closing = false;
    FrameDecoder decoder;
    std::array<char, 64 * 1024> readBuffer{};
    std::vector<std::string> waiting;
    std::vector<std::string> writing;
};

ERPCClient::ERPCClient() = default;

ERPCClient::~ERPCClient() {
    close();
}

bool ERPCClient::connect(int port, std::string_view address, Handler handler) {
    if (connection_) {
        errorText_ = "already connected";
        return false;
    }
    if (port < 0 || port > 65535) {
        errorText_ = "port " + std::to_string(port) + " is outside 0..65535";
        return false;
    }
    auto c = std::make_unique<Connection>(std::move(handler));
    std::string host = address.empty() ? "127.0.0.1" : std::string(address);

    // Resolve and connect on this thread, bounded by the time-out.
    error_code result = asio::error::would_block;
    asio::ip::tcp::resolver resolver(c->io);
    resolver.async_resolve(
        asio::ip::tcp::v4(), host, std::to_string(port),
        [&](error_code ec, const asio::ip::tcp::resolver::results_type& endpoints) {
            if (ec) {
                result = ec;
                return;
            }
            asio::async_connect(
                c->socket, endpoints,
                [&](error_code cec, const asio::ip::tcp::endpoint&) { result = cec; });
        });
    c->io.run_for(kConnectTimeout);
    if (result) {
        errorText_ = result == asio::error::would_block
                         ? "no answer from " + host + " within " +
                               std::to_string(kConnectTimeout.count()) + " s"
                         : "cannot connect to " + host + ":" + std::to_string(port) + ": " +
                               result.message();
        resolver.cancel();
        error_code ignored;
        c->socket.close(ignored);
        return false;
    }
    errorText_.clear();
    error_code ignored;
    // Disables Nagle's algorithm so that small messages are sent without waiting to be batched.
    c->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    // A server whose machine vanished must not show as connected for ever.
    net::enableKeepalive(c->socket.native_handle());
    c->accepting = true;
    // run_for left the context stopped, whether it ran out of work or timed out; restart() is
    // needed before run() on the event thread.
    c->io.restart();
    // The first read is queued before the thread starts, so it is pending when run() begins.
    c->startReading();
    connection_ = std::move(c);
    eventThread_ = std::thread([io = &connection_->io] {
        // The work guard keeps run() from returning when no operation is pending, for instance
        // after end() closed the socket; only finish() stops it.
        auto work = asio::make_work_guard(*io);
        io->run();
    });
    return true;
}

bool ERPCClient::send(std::string_view bytes) {
    // `accepting` is atomic because this runs on any thread; true only means the frame was posted,
    // and queue() drops it if the connection ended meanwhile.
    if (!connection_ || !connection_->accepting || bytes.empty() ||
        bytes.size() > kMaxFrameLength) {
        return false;
    }
    std::string frame;
    frame.reserve(kFrameHeaderLength + bytes.size());
    appendFrame(frame, bytes);
    asio::post(connection_->io, [c = connection_.get(), frame = std::move(frame)]() mutable {
        c->queue(std::move(frame));
    });
    return true;
}

ClientEventKind ERPCClient::eventKind(const ClientEvent& event) const {
    return event.kind;
}

bool ERPCClient::eventData(const ClientEvent& event, std::string& bytes) const {
    if (eventKind(event) != ClientEventKind::Data) return false;
    // Copied because the view lives only during the handler call.
    bytes.assign(event.data);
    return true;
}

void ERPCClient::close() {
    if (!connection_) return;
    // Cleared before posting so that sends from other threads stop before the flush begins.
    connection_->accepting = false;
    asio::post(connection_->io, [c = connection_.get()] { c->beginClose(); });
    // Returns once finish() stops the context, at the latest when the flush deadline fires; the
    // reset comes after, so no handler can still use the connection.
    if (eventThread_.joinable()) eventThread_.join();
    connection_.reset();
}

}  // namespace vellora::messaging

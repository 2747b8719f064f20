#include "common/messaging/listener.h"

#include <algorithm>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <cerrno>

#include "common/messaging/erpc_server.h"

namespace vellora::messaging {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;

// The kernel's largest accept queue: with a short one, a burst of clients
// connecting at once (a room full of listeners starting their programs) had
// connections reset.
constexpr int kListenBacklog = asio::socket_base::max_listen_connections;

// Errors that say the process or the system has no room for another socket:
// retrying at once cannot succeed.
bool outOfResources(const error_code& error) {
    switch (error.value()) {
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return error.category() == boost::system::system_category();
        default:
            return false;
    }
}

}  // namespace

Listener::Listener(ERPCServer& server, asio::io_context& io)
    : server_(server), strand_(asio::make_strand(io)), acceptor_(io), retry_(io) {
    server_.activityStarted();
}

Listener::~Listener() {
    server_.activityEnded();
}

error_code Listener::listen(int port) {
    asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::any(), static_cast<uint16_t>(port));
    error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(kListenBacklog, ec);
    return ec;
}

uint16_t Listener::port() const {
    error_code ec;
    return acceptor_.local_endpoint(ec).port();
}

void Listener::start() {
    asio::post(strand_, [self = shared_from_this()] { self->acceptNext(); });
}

void Listener::close() {
    asio::post(strand_, [self = shared_from_this()] {
        error_code ignored;
        self->acceptor_.close(ignored);
        self->retry_.cancel();
    });
}

void Listener::acceptNext() {
    acceptor_.async_accept(asio::bind_executor(
        strand_, [self = shared_from_this()](error_code ec, asio::ip::tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !self->acceptor_.is_open()) return;
            if (outOfResources(ec)) return self->pauseAfter(ec);
            // Other errors (a connection reset while it waited in the queue)
            // concern that one attempt.
            if (!ec) {
                self->pause_ = std::chrono::milliseconds(0);
                self->server_.accepted(std::move(socket));
            }
            self->acceptNext();
        }));
}

void Listener::pauseAfter(const error_code& error) {
    pause_ = pause_.count() == 0 ? kFirstPause : std::min(pause_ * 2, kLongestPause);
    server_.notice("accept", "cannot accept connections (" + error.message() + "): pausing for " +
                                 std::to_string(pause_.count()) + " ms");
    retry_.expires_after(pause_);
    retry_.async_wait(asio::bind_executor(strand_, [self = shared_from_this()](error_code ec) {
        if (!ec && self->acceptor_.is_open()) self->acceptNext();
    }));
}

}  // namespace vellora::messaging

/*
 * Accepts TCP connections, asks the registry to admit each one, and either starts an HttpSession
 * on the socket or closes it. listen() binds first; start() posts the first accept(), and each
 * completion in onAccept() issues the next, so one accept is outstanding at a time. All handlers
 * and close() run on strand_, and every one of them stops once the acceptor is closed. Refusals
 * are counted and reported through the notice listener at most once per kNoticeInterval. Running
 * out of descriptors or memory makes the loop back off on retry_ instead of spinning.
 */
#include "library/http_acceptor.h"

#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <cerrno>

#include "library/http_session.h"

namespace vellora::library {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The backoff after a resource error doubles per consecutive failure up to kLongestRetry (100,
// 200, 400, 800, 1000, 1000 ms), and any successful accept resets it.
constexpr std::chrono::milliseconds kFirstRetry{100};
constexpr std::chrono::milliseconds kLongestRetry{1000};
constexpr std::chrono::minutes kNoticeInterval{1};

}  // namespace

// hold_ is declared first, so it copies `registry` before registry_ moves from it. The acceptor
// and both timers use strand_, so their handlers never run concurrently.
HttpAcceptor::HttpAcceptor(asio::io_context& io, std::shared_ptr<HttpConnectionRegistry> registry,
                           std::shared_ptr<const HttpHandler> handler, NoticeListener notices)
    : hold_(registry),
      io_(io),
      registry_(std::move(registry)),
      handler_(std::move(handler)),
      notices_(std::move(notices)),
      strand_(asio::make_strand(io)),
      acceptor_(strand_),
      retry_(strand_),
      retryDelay_(kFirstRetry),
      noticeTimer_(strand_) {}

// Returns the port actually bound, which is read back from local_endpoint, so a port of 0 yields
// the one the system chose.
Result<int> HttpAcceptor::listen(const std::string& address, int port) {
    const std::string where = "cannot listen on " + address + " port " + std::to_string(port);
    boost::system::error_code error;
    asio::ip::address ip = asio::ip::make_address(address, error);
    if (error) return Error{where + ": not an address"};
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    // SO_REUSEADDR only (not SO_REUSEPORT), so that a restart can bind while
    // old connections linger but a second service cannot share the port.
    acceptor_.open(endpoint.protocol(), error);
    // Each step runs only if the previous one succeeded, so `error` carries the first failure to
    // the check below.
    if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    // Closing here leaves the acceptor closed after a failed listen, so a later start() makes
    // accept() return at once.
    if (error) {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        return Error{where + ": " + error.message()};
    }
    tcp::endpoint bound = acceptor_.local_endpoint(error);
    if (error) return Error{where + ": " + error.message()};
    return static_cast<int>(bound.port());
}

void HttpAcceptor::start() {
    // shared_from_this() requires the acceptor to be owned by a shared_ptr; the lambda keeps it
    // alive until the post runs.
    asio::post(strand_, [self = shared_from_this()] { self->accept(); });
}

void HttpAcceptor::close() {
    // Work is posted to the strand so closing never races an accept handler. Cancelling both
    // timers makes their waits complete with an error, so neither a retry nor a delayed notice
    // follows.
    asio::post(strand_, [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->acceptor_.close(ignored);
        self->retry_.cancel();
        self->noticeTimer_.cancel();
    });
}

void HttpAcceptor::accept() {
    if (!acceptor_.is_open()) return;
    acceptor_.async_accept(
        asio::make_strand(io_),
        [self = shared_from_this()](boost::system::error_code error, tcp::socket socket) {
            self->onAccept(error, std::move(socket));
        });
}

void HttpAcceptor::onAccept(boost::system::error_code error, tcp::socket socket) {
    // After close(), the aborted accept and any later completion end the loop here.
    if (!acceptor_.is_open()) return;
    if (error) {
        if (error == asio::error::no_descriptors || error.value() == ENFILE ||
            error == asio::error::no_buffer_space || error == asio::error::no_memory) {
            retry_.expires_after(retryDelay_);
            // The next failure waits twice as long, but never more than kLongestRetry.
            retryDelay_ = std::min(retryDelay_ * 2, kLongestRetry);
            retry_.async_wait([self = shared_from_this()](boost::system::error_code waited) {
                // A cancelled wait (from close()) does not resume accepting.
                if (!waited) self->accept();
            });
            return;
        }
        return accept();  // the connection went away before it was taken
    }
    retryDelay_ = kFirstRetry;
    boost::system::error_code ignored;
    tcp::endpoint peer = socket.remote_endpoint(ignored);
    // The peer is already gone; the socket is dropped and accepting goes on.
    if (ignored) return accept();
    HttpConnectionRegistry::Admission admission = registry_->admit(peer.address());
    if (admission == HttpConnectionRegistry::Admission::Admitted) {
        auto session =
            std::make_shared<HttpSession>(std::move(socket), peer.address(), registry_, handler_);
        // track() fails only once stopping has begun, after admit(). The unstarted session is then
        // dropped, and its destructor calls leave().
        if (registry_->track(session)) session->start();
    } else {
        socket.close(ignored);
        // Refusals caused by a stop are not reported.
        if (admission != HttpConnectionRegistry::Admission::Stopping) {
            refused(admission, peer.address());
        }
    }
    accept();
}

// If no notice went out in the last interval, this reports at once. Otherwise it arms one timer
// for lastNotice_ plus the interval, and later refusals only add to the counts. For example, with
// a notice at 0 s and refusals at 10 s and 20 s, one notice at 60 s reports both.
void HttpAcceptor::refused(HttpConnectionRegistry::Admission why, const asio::ip::address& from) {
    if (why == HttpConnectionRegistry::Admission::AtTotalLimit) {
        ++refusedAtTotal_;
    } else {
        ++refusedAtAddress_;
    }
    lastRefused_ = from.to_string();
    auto now = std::chrono::steady_clock::now();
    if (!lastNotice_ || now - *lastNotice_ >= kNoticeInterval) return tellRefusals();
    if (noticePending_) return;
    noticePending_ = true;
    noticeTimer_.expires_at(*lastNotice_ + kNoticeInterval);
    noticeTimer_.async_wait([self = shared_from_this()](boost::system::error_code waited) {
        // The flag is cleared on cancel as well, so a stopped timer cannot block future
        // scheduling.
        self->noticePending_ = false;
        if (!waited) self->tellRefusals();
    });
}

void HttpAcceptor::tellRefusals() {
    // With nothing counted, lastNotice_ stays unchanged and no notice is sent.
    if (refusedAtTotal_ + refusedAtAddress_ == 0) return;
    lastNotice_ = std::chrono::steady_clock::now();
    const HttpLimits& limits = registry_->limits();
    std::string text = "refused " + std::to_string(refusedAtTotal_ + refusedAtAddress_) +
                       " connection(s) since the last notice:";
    if (refusedAtTotal_ > 0) {
        text += " " + std::to_string(refusedAtTotal_) + " at the limit of " +
                std::to_string(limits.maxConnections) + " open connections";
    }
    if (refusedAtAddress_ > 0) {
        text += std::string(refusedAtTotal_ > 0 ? "," : "") + " " +
                std::to_string(refusedAtAddress_) + " at the limit of " +
                std::to_string(limits.maxConnectionsPerAddress) + " from one address";
    }
    text += " (the last from " + lastRefused_ + ")";
    refusedAtTotal_ = 0;
    refusedAtAddress_ = 0;
    if (notices_) notices_(text);
}

}  // namespace vellora::library

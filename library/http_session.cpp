#include "library/http_session.h"

#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <string>
#include <utility>

namespace vellora::library {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A song is sent in pieces of this size: each open transfer holds one, so it
// also bounds what a connection holds in its own memory.
constexpr size_t kFileChunk = 32 * 1024;
// What the first read of a request may take in at once.
constexpr size_t kFirstRead = 4096;
// After an error reply that leaves a body unread, the rest is read and
// dropped (up to this much, within bodyTimeout) before the connection is
// closed: closing with unread bytes would reset it, and the client could
// lose the reply.
constexpr size_t kMostLingerBytes = 4 * 1024 * 1024;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// An event stream's head: no length, as the body ends when the connection does.
constexpr std::string_view kEventStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
    "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
// While an event stream runs, what the client sends is read and dropped in
// pieces of this size, only to learn when it hangs up.
constexpr size_t kHangUpRead = 512;
constexpr const char* kTextType = "text/plain; charset=utf-8";

std::string_view plain(beast::string_view view) {
    return {view.data(), view.size()};
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Errors that mean the request itself is malformed (and deserves a 400), as
// opposed to a connection that ended or ran out of time.
bool isMalformedRequest(beast::error_code error) {
    return error.category() == http::make_error_code(http::error::bad_method).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message &&
           error != http::error::need_more && error != http::error::need_buffer;
}

}  // namespace

HttpSession::HttpSession(tcp::socket socket, asio::ip::address peer,
                         std::shared_ptr<HttpConnectionRegistry> registry,
                         std::shared_ptr<const HttpHandler> handler)
    : hold_(registry),
      registry_(std::move(registry)),
      handler_(std::move(handler)),
      limits_(registry_->limits()),
      peer_(std::move(peer)),
      stream_(std::move(socket)),
      readyTimer_(stream_.get_executor()) {}

HttpSession::~HttpSession() {
    if (events_) events_->closed();
    registry_->untrack(this);
    registry_->leave(peer_);
}

void HttpSession::start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
        beast::error_code ignored;
        self->stream_.socket().set_option(tcp::no_delay(true), ignored);
        self->waitForRequest();
    });
}

void HttpSession::close() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] { self->closeNow(); });
}

void HttpSession::closeNow() {
    closed_ = true;
    if (events_) std::exchange(events_, nullptr)->closed();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
    readyTimer_.cancel();
}

void HttpSession::waitForRequest() {
    if (closed_) return;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.maxHeadBytes));
    parser_->body_limit(limits_.maxBodyBytes);
    // Bytes of the next request that came with the last one: its head has
    // begun already.
    if (buffer_.size() > 0) return readHead();
    stream_.expires_after(limits_.idleTimeout);
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = shared_from_this()](beast::error_code error, size_t got) {
                                if (error || self->closed_) return self->closeNow();
                                self->buffer_.commit(got);
                                self->readHead();
                            });
}

void HttpSession::readHead() {
    stream_.expires_after(limits_.headTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, size_t) { self->onHead(error); });
}

void HttpSession::onHead(beast::error_code error) {
    if (closed_) return;
    if (error == http::error::header_limit) return sendText(431, false);
    if (error == http::error::body_limit) return sendText(413, true);
    if (isMalformedRequest(error)) return sendText(400, false);
    if (error) return closeNow();
    const Request& request = parser_->get();
    if (!parser_->is_done() &&
        equalsIgnoringCase(plain(request[http::field::expect]), "100-continue")) {
        stream_.expires_after(limits_.sendStallTimeout);
        asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                          [self = shared_from_this()](beast::error_code written, size_t) {
                              if (written || self->closed_) return self->closeNow();
                              self->readBody();
                          });
        return;
    }
    readBody();
}

void HttpSession::readBody() {
    if (parser_->is_done()) return answer();
    stream_.expires_after(limits_.bodyTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, size_t) { self->onBody(error); });
}

void HttpSession::onBody(beast::error_code error) {
    if (closed_) return;
    if (error == http::error::body_limit) return sendText(413, true);
    if (isMalformedRequest(error)) return sendText(400, false);
    if (error) return closeNow();
    answer();
}

HttpRequest HttpSession::requestView() const {
    const Request& request = parser_->get();
    HttpRequest view;
    view.method = plain(request.method_string());
    view.target = plain(request.target());
    view.host = plain(request[http::field::host]);
    view.range = plain(request[http::field::range]);
    view.cookie = plain(request[http::field::cookie]);
    view.authorization = plain(request[http::field::authorization]);
    view.body = request.body();
    view.peerAddress = peer_.to_string();
    beast::error_code error;
    tcp::endpoint local = stream_.socket().local_endpoint(error);
    if (!error) {
        view.localAddress = local.address().to_string();
        view.localPort = local.port();
    }
    return view;
}

void HttpSession::answer() {
    stream_.expires_never();
    std::optional<HttpReply> reply = handler_->answer(requestView(), false);
    if (!reply) return park();
    send(std::move(*reply));
}

void HttpSession::park() {
    readyTimer_.expires_after(limits_.readyWait);
    readyTimer_.async_wait(
        [self = shared_from_this()](beast::error_code) { self->answerParked(); });
    // The wake-up holds the session until it comes, which the handler
    // promises for when it is ready or stops.
    handler_->whenReady([self = shared_from_this()] {
        asio::post(self->stream_.get_executor(), [self] { self->readyTimer_.cancel(); });
    });
}

void HttpSession::answerParked() {
    if (closed_) return;
    std::optional<HttpReply> reply = handler_->answer(requestView(), true);
    if (!reply) return sendText(503, false);
    send(std::move(*reply));
}

void HttpSession::send(HttpReply reply) {
    if (reply.later) return sendLater(std::move(reply.later));
    if (reply.events) return openEvents(std::move(reply.events));
    const Request& request = parser_->get();
    keepAlive_ = request.keep_alive() && !lingerAfter_;
    headOnly_ = request.method() == http::verb::head;
    auto fill = [&](auto& head) {
        head.version(11);
        head.result(reply.status);
        if (!reply.contentType.empty()) head.set(http::field::content_type, reply.contentType);
        for (const auto& [name, value] : reply.headers) head.set(name, value);
        head.keep_alive(keepAlive_);
    };
    stream_.expires_after(limits_.sendStallTimeout);
    if (reply.file) {
        fileHead_ = {};
        fill(fileHead_);
        fileHead_.content_length(reply.file->length);
        file_ = std::move(reply.file);
        fileHeadWriter_.emplace(fileHead_);
        http::async_write_header(stream_, *fileHeadWriter_,
                                 [self = shared_from_this()](beast::error_code error, size_t) {
                                     if (error || self->closed_) return self->closeNow();
                                     if (self->headOnly_) return self->onReplySent({});
                                     self->sendFileChunk();
                                 });
        return;
    }
    reply_ = {};
    fill(reply_);
    reply_.body() = std::move(reply.body);
    reply_.prepare_payload();
    if (headOnly_) {
        replyHead_.emplace(reply_);
        http::async_write_header(stream_, *replyHead_,
                                 [self = shared_from_this()](beast::error_code error, size_t) {
                                     self->onReplySent(error);
                                 });
        return;
    }
    http::async_write(
        stream_, reply_,
        [self = shared_from_this()](beast::error_code error, size_t) { self->onReplySent(error); });
}

void HttpSession::sendLater(std::function<void(HttpReply::Respond)> later) {
    // The reply holds the session until it comes, which the handler
    // promises, or until the handler drops it (the server stops).
    later([self = shared_from_this()](HttpReply reply) {
        asio::post(self->stream_.get_executor(), [self, reply = std::move(reply)]() mutable {
            if (!self->closed_) self->send(std::move(reply));
        });
    });
}

void HttpSession::openEvents(std::shared_ptr<HttpEventStream> events) {
    events_ = std::move(events);
    // No request follows on this connection: what reading it held goes.
    parser_.reset();
    buffer_.consume(buffer_.size());
    buffer_.shrink_to_fit();
    stream_.expires_after(limits_.sendStallTimeout);
    asio::async_write(stream_, asio::buffer(kEventStreamHead.data(), kEventStreamHead.size()),
                      [self = shared_from_this()](beast::error_code error, size_t) {
                          if (error || self->closed_) return self->closeNow();
                          // The wake-up does not hold the session: a stream that ended is
                          // not woken.
                          self->events_->open([weak = std::weak_ptr<HttpSession>(self)] {
                              if (std::shared_ptr<HttpSession> session = weak.lock()) {
                                  asio::post(session->stream_.get_executor(),
                                             [session] { session->sendEvents(); });
                              }
                          });
                          self->watchForHangUp();
                          self->sendEvents();
                      });
}

void HttpSession::sendEvents() {
    if (closed_ || !events_ || eventWriting_) return;
    eventBatch_ = events_->take();
    if (eventBatch_.empty()) return;
    std::vector<asio::const_buffer> pieces;
    pieces.reserve(eventBatch_.size());
    for (const auto& text : eventBatch_) pieces.push_back(asio::buffer(*text));
    eventWriting_ = true;
    // A reader that takes nothing for this long is gone or stuck: the
    // stream ends rather than hold what it has not read.
    stream_.expires_after(limits_.sendStallTimeout);
    asio::async_write(stream_, pieces,
                      [self = shared_from_this()](beast::error_code error, size_t) {
                          self->eventWriting_ = false;
                          self->eventBatch_.clear();
                          if (error || self->closed_) return self->closeNow();
                          self->sendEvents();
                      });
}

void HttpSession::watchForHangUp() {
    stream_.socket().async_read_some(buffer_.prepare(kHangUpRead),
                                     [self = shared_from_this()](beast::error_code error, size_t) {
                                         if (error || self->closed_) return self->closeNow();
                                         self->watchForHangUp();
                                     });
}

void HttpSession::sendText(unsigned status, bool lingerAfter) {
    lingerAfter_ = lingerAfter;
    HttpReply reply;
    reply.status = status;
    reply.contentType = kTextType;
    reply.body = std::to_string(status) + "\n";
    // A request whose head could not be read has no parser state to answer
    // from: answer it as a GET that closes.
    if (!parser_->is_header_done()) {
        lingerAfter_ = true;
        parser_.emplace();
    }
    send(std::move(reply));
}

void HttpSession::sendFileChunk() {
    if (file_->length == 0) return onReplySent({});
    chunk_.resize(std::min<uint64_t>(kFileChunk, file_->length));
    ssize_t got =
        ::pread(file_->file.get(), chunk_.data(), chunk_.size(), static_cast<off_t>(file_->offset));
    // A file cut short meanwhile ends the connection rather than send fewer
    // bytes than announced.
    if (got <= 0) return closeNow();
    // Each chunk has its own deadline: a client that reads nothing for
    // sendStallTimeout loses the connection, one that reads slowly keeps it.
    stream_.expires_after(limits_.sendStallTimeout);
    asio::async_write(stream_, asio::buffer(chunk_.data(), static_cast<size_t>(got)),
                      [self = shared_from_this()](beast::error_code error, size_t sent) {
                          if (error || self->closed_) return self->closeNow();
                          self->file_->offset += sent;
                          self->file_->length -= sent;
                          self->sendFileChunk();
                      });
}

void HttpSession::onReplySent(beast::error_code error) {
    file_.reset();
    fileHeadWriter_.reset();
    replyHead_.reset();
    reply_ = {};
    chunk_ = {};
    if (error || closed_) return closeNow();
    if (lingerAfter_) return linger();
    if (!keepAlive_) return closeNow();
    waitForRequest();
}

void HttpSession::linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (drained_ == 0) stream_.expires_after(limits_.bodyTimeout);
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = shared_from_this()](beast::error_code error, size_t got) {
                                self->drained_ += got;
                                if (error || self->closed_ || self->drained_ > kMostLingerBytes) {
                                    return self->closeNow();
                                }
                                self->linger();
                            });
}

}  // namespace vellora::library

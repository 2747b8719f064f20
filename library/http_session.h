// HttpSession: one HTTP/1.1 connection of the library service, answered
// without a thread of its own. It reads a request within the limits'
// deadlines (the first byte within idleTimeout, the head within headTimeout
// of it, the body within bodyTimeout of the head), asks the handler for the
// reply, writes it (a song in chunks, each of which must be taken within
// sendStallTimeout) and reads the next one while the client keeps the
// connection alive. A request that the handler cannot answer yet (no index)
// is parked: the connection waits for the handler's wake-up or readyWait,
// holding no thread. A reply the handler gives later is waited for the same
// way, and an event stream keeps the connection for as long as the client
// reads it (each write must be taken within sendStallTimeout).
//
// Threads: every handler of a session runs on its own strand (the socket's
// executor), so its members need no lock; close() may be called from any
// thread. The session lives as long as one of its operations is pending;
// each holds a shared_ptr to it, and the session holds the registry's Hold.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "library/http_connection_registry.h"
#include "library/http_exchange.h"

namespace vellora::library {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    // `socket` is an admitted connection from `peer`, whose executor is a
    // strand of its own; the session calls registry->leave(peer) when it ends.
    HttpSession(boost::asio::ip::tcp::socket socket, boost::asio::ip::address peer,
                std::shared_ptr<HttpConnectionRegistry> registry,
                std::shared_ptr<const HttpHandler> handler);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Starts reading the first request.
    void start();
    // Ends the connection soon: its pending operations complete with an
    // error and start no new ones.
    void close();

  private:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    void waitForRequest();
    void readHead();
    void onHead(boost::beast::error_code error);
    void readBody();
    void onBody(boost::beast::error_code error);
    void answer();
    void park();
    void answerParked();
    HttpRequest requestView() const;
    void send(HttpReply reply);
    void sendLater(std::function<void(HttpReply::Respond)> later);
    void openEvents(std::shared_ptr<HttpEventStream> events);
    void sendEvents();
    void watchForHangUp();
    void sendText(unsigned status, bool lingerAfter);
    void sendFileChunk();
    void onReplySent(boost::beast::error_code error);
    void linger();
    void closeNow();

    // First, so that it is released last, after every other member is gone.
    HttpConnectionRegistry::Hold hold_;
    std::shared_ptr<HttpConnectionRegistry> registry_;
    std::shared_ptr<const HttpHandler> handler_;
    const HttpLimits limits_;
    const boost::asio::ip::address peer_;
    boost::beast::tcp_stream stream_;
    boost::asio::steady_timer readyTimer_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;

    boost::beast::http::response<boost::beast::http::string_body> reply_;
    std::optional<boost::beast::http::response_serializer<boost::beast::http::string_body>>
        replyHead_;
    boost::beast::http::response<boost::beast::http::empty_body> fileHead_;
    std::optional<boost::beast::http::response_serializer<boost::beast::http::empty_body>>
        fileHeadWriter_;
    std::optional<HttpReply::FilePart> file_;
    std::vector<char> chunk_;

    // An event stream, once the reply is one: what is being written, and
    // whether a write is under way.
    std::shared_ptr<HttpEventStream> events_;
    std::vector<std::shared_ptr<const std::string>> eventBatch_;
    bool eventWriting_ = false;

    bool keepAlive_ = false;  // the reply being sent leaves the connection open
    bool headOnly_ = false;   // a HEAD request: the reply's head without its body
    bool lingerAfter_ = false;
    bool closed_ = false;
    size_t drained_ = 0;  // bytes discarded while lingering
};

}  // namespace vellora::library

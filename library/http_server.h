// HttpServer: the library service's HTTP/1.1 listener on Boost.Beast. It
// runs on an io_context that it does not own (the program's IoThreads): each
// connection is an HttpSession driven by completion handlers, so no
// connection costs a thread, and the handler answers on whichever I/O thread
// runs. It admits connections within HttpLimits (in all and per address),
// closes the rest at once and says so through the notice listener, at most
// once a minute.
//
// Threads: listen() and stop() belong to the owner's thread, and stop() must
// not be called on one of the context's threads; the context must run until
// stop() returns. The notice listener is called on an I/O thread and must
// not block.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/base/result.h"
#include "library/http_exchange.h"
#include "library/http_limits.h"

namespace boost::asio {
class io_context;
}

namespace vellora::library {

class HttpAcceptor;
class HttpConnectionRegistry;

class HttpServer {
  public:
    using NoticeListener = std::function<void(const std::string&)>;

    explicit HttpServer(boost::asio::io_context& io);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on `address` and `port` (0 picks a free one) and answers with
    // `handler`; the port, or why it cannot listen. Listens once.
    [[nodiscard]] Result<int> listen(const std::string& address, int port, HttpHandler handler,
                                     const HttpLimits& limits, NoticeListener notices);
    // Closes the listener and every connection, and returns once none of
    // their handlers runs or can run any more.
    void stop();

  private:
    boost::asio::io_context& io_;
    std::shared_ptr<HttpConnectionRegistry> registry_;
    std::shared_ptr<HttpAcceptor> acceptor_;
};

}  // namespace vellora::library

/*
 * Owns one registry and acceptor pair. listen() keeps them only when binding succeeds and then
 * starts accepting. stop() closes the acceptor, then every tracked session, and blocks until all
 * Holds are released.
 */
#include "library/http_server.h"

#include "library/http_acceptor.h"
#include "library/http_connection_registry.h"
#include "library/http_session.h"

namespace vellora::library {

HttpServer::HttpServer(boost::asio::io_context& io) : io_(io) {}

HttpServer::~HttpServer() {
    stop();
}

Result<int> HttpServer::listen(const std::string& address, int port, HttpHandler handler,
                               const HttpLimits& limits, NoticeListener notices) {
    // registry_ is set only on success, so a failed listen() may be retried.
    if (registry_) return Error{"listening already"};
    auto registry = std::make_shared<HttpConnectionRegistry>(limits);
    auto acceptor = std::make_shared<HttpAcceptor>(
        io_, registry, std::make_shared<const HttpHandler>(std::move(handler)), std::move(notices));
    Result<int> bound = acceptor->listen(address, port);
    if (!bound) return bound;
    registry_ = std::move(registry);
    acceptor_ = std::move(acceptor);
    acceptor_->start();
    return bound;
}

void HttpServer::stop() {
    if (!registry_) return;
    if (acceptor_) acceptor_->close();
    // The posted close keeps its own reference; the acceptor's Hold keeps waitUntilIdle() waiting
    // until the acceptor is destroyed.
    acceptor_.reset();
    for (const std::shared_ptr<HttpSession>& session : registry_->beginStop()) session->close();
    // Blocks while I/O threads finish the handlers, so it must not run on one of them.
    registry_->waitUntilIdle();
}

}  // namespace vellora::library

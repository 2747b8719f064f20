// HttpAcceptor: accepts the library service's connections, admits each
// through the registry and starts its HttpSession, or closes it at once when
// a limit is reached. Refusals are counted and told through the notice
// listener: at once when no notice went out in the last minute, else in one
// line when the minute is over. When accept fails for want of descriptors
// (EMFILE, ENFILE), it waits (100 ms, doubling up to a second) before trying
// again rather than spin.
//
// Threads: its handlers run on its own strand; close() may be called from
// any thread. It holds the registry's Hold while it exists.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/base/result.h"
#include "library/http_connection_registry.h"
#include "library/http_exchange.h"

namespace vellora::library {

class HttpAcceptor : public std::enable_shared_from_this<HttpAcceptor> {
  public:
    using NoticeListener = std::function<void(const std::string&)>;

    HttpAcceptor(boost::asio::io_context& io, std::shared_ptr<HttpConnectionRegistry> registry,
                 std::shared_ptr<const HttpHandler> handler, NoticeListener notices);
    HttpAcceptor(const HttpAcceptor&) = delete;
    HttpAcceptor& operator=(const HttpAcceptor&) = delete;

    // Opens, binds and listens; the port bound. Before start().
    [[nodiscard]] Result<int> listen(const std::string& address, int port);
    void start();
    void close();

  private:
    void accept();
    void onAccept(boost::system::error_code error, boost::asio::ip::tcp::socket socket);
    void refused(HttpConnectionRegistry::Admission why, const boost::asio::ip::address& from);
    void tellRefusals();

    HttpConnectionRegistry::Hold hold_;  // first, so that it goes last
    boost::asio::io_context& io_;
    std::shared_ptr<HttpConnectionRegistry> registry_;
    std::shared_ptr<const HttpHandler> handler_;
    NoticeListener notices_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    std::chrono::milliseconds retryDelay_;
    boost::asio::steady_timer noticeTimer_;

    // Refusals since the last notice.
    size_t refusedAtTotal_ = 0;
    size_t refusedAtAddress_ = 0;
    std::string lastRefused_;
    std::optional<std::chrono::steady_clock::time_point> lastNotice_;
    bool noticePending_ = false;
};

}  // namespace vellora::library

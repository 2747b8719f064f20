// Listener: the accepting side of ERPCServer. Accepts connections one at a
// time and hands each to the server; when the process runs out of file
// descriptors it pauses (100 ms, doubling up to 3.2 s) instead of retrying
// at once, which would spin a core while the table stays full.
//
// Its handlers run on its strand. start() and close() may be called from
// any thread; the listener lives while a handler of it may still run, and
// counts as one of the server's activities meanwhile.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <memory>

namespace vellora::messaging {

class ERPCServer;

class Listener : public std::enable_shared_from_this<Listener> {
  public:
    static constexpr std::chrono::milliseconds kFirstPause{100};
    static constexpr std::chrono::milliseconds kLongestPause{3200};

    Listener(ERPCServer& server, boost::asio::io_context& io);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds 0.0.0.0:port and listens; the error, if any.
    [[nodiscard]] boost::system::error_code listen(int port);
    uint16_t port() const;

    void start();
    void close();

  private:
    void acceptNext();
    void pauseAfter(const boost::system::error_code& error);

    ERPCServer& server_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    std::chrono::milliseconds pause_{0};
};

}  // namespace vellora::messaging

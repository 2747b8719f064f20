// IoThreads: the program's one boost::asio::io_context and the threads that
// run it. The TCP transport and the library's HTTP service share them, so no
// connection costs a thread and the program runs one pool of I/O threads,
// not one per service.
//
// The pool runs no more threads than the machine has processors: the work is
// non-blocking I/O, and more threads would only contend.
//
// start() and stop() belong to the owner's thread. Every user of the context
// stops (closes its sockets and waits for its handlers) before stop(), which
// ends the threads; the context itself lives as long as this object.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <optional>
#include <thread>
#include <vector>

namespace vellora::net {

class IoThreads {
  public:
    // At most `threads` threads (at least one), no more than the processors.
    explicit IoThreads(int threads);
    ~IoThreads() { stop(); }
    IoThreads(const IoThreads&) = delete;
    IoThreads& operator=(const IoThreads&) = delete;

    boost::asio::io_context& context() noexcept { return io_; }
    int threadCount() const noexcept { return threadCount_; }

    // Starts the threads; they run until stop(), idle or not.
    void start();
    // Ends the threads after the handlers that run now; pending operations
    // stay in the context until it is destroyed or run again.
    void stop();

  private:
    const int threadCount_;
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;
};

}  // namespace vellora::net

/*
 * Runs one io_context on a pool of threads that a work guard keeps busy between start() and
 * stop(). Each of the two calls returns at once when the pool is already started or already
 * stopped.
 */
#include "common/net/io_threads.h"

#include <algorithm>

namespace vellora::net {

// hardware_concurrency() may report 0, so it is raised to 1 before clamping: 0 asked gives 1
// thread, 64 asked on 8 processors gives 8. io_ takes threadCount_ as its hint, which works
// because threadCount_ is declared first.
IoThreads::IoThreads(int threads)
    : threadCount_(std::clamp(threads, 1,
                              static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))),
      io_(threadCount_) {}

void IoThreads::start() {
    if (!threads_.empty()) return;
    // After an earlier stop() the context is stopped, and run() would return at once without this.
    io_.restart();
    work_.emplace(io_.get_executor());
    threads_.reserve(static_cast<size_t>(threadCount_));
    for (int i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { io_.run(); });
}

void IoThreads::stop() {
    if (threads_.empty()) return;
    // The guard goes first, then stop() makes run() return even with handlers still queued.
    work_.reset();
    io_.stop();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

}  // namespace vellora::net

// shareWork with a pool of real threads, and with a context nobody runs.
#include "common/net/shared_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <memory>
#include <thread>
#include <vector>

namespace vellora::net {
namespace {

struct Case {
    size_t items, shareSize, helpers;
};
constexpr Case kCases[] = {{0, 4, 1}, {1, 4, 3}, {5, 1, 8}, {1000, 7, 3}, {1000, 1000, 2}};

// Every item exactly once, and all of them done when the call returns.
void expectEachItemOnce(boost::asio::io_context& io, const Case& c) {
    auto runs = std::make_unique<std::atomic<int>[]>(c.items);
    shareWork(io, c.items, c.shareSize, c.helpers,
              [&](size_t item) { runs[item].fetch_add(1, std::memory_order_relaxed); });
    for (size_t i = 0; i < c.items; ++i) {
        ASSERT_EQ(runs[i].load(), 1) << "item " << i << " of " << c.items;
    }
}

TEST(ShareWork, ThreadsOfAPoolAndTheCallerDoEveryItemOnce) {
    boost::asio::io_context io;
    auto work = boost::asio::make_work_guard(io);
    std::vector<std::thread> pool;
    for (int i = 0; i < 3; ++i) pool.emplace_back([&] { io.run(); });
    for (const Case& c : kCases) expectEachItemOnce(io, c);
    work.reset();
    for (auto& t : pool) t.join();
}

TEST(ShareWork, WithoutRunningThreadsTheCallerDoesItAllAndLateHelpersDoNothing) {
    boost::asio::io_context io;
    for (const Case& c : kCases) expectEachItemOnce(io, c);
    // The helpers posted above start only now, after every call returned:
    // they find no share left and touch no job that is gone.
    io.run();
}

}  // namespace
}  // namespace vellora::net

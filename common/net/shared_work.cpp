#include "common/net/shared_work.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vellora::net {
namespace {

// Outlives the call: a helper may start after the caller has returned, and
// then only looks at `next`.
struct Shares {
    Shares(size_t itemCount, size_t itemsPerShare, size_t shareCount)
        : items(itemCount), shareSize(itemsPerShare), count(shareCount) {}

    // Takes and runs shares until none is left. `work` is only touched for a
    // share taken, and every share is taken before the caller may return.
    void take(const std::function<void(size_t)>* work) {
        for (;;) {
            size_t share = next.fetch_add(1, std::memory_order_relaxed);
            if (share >= count) return;
            size_t end = std::min(items, (share + 1) * shareSize);
            for (size_t item = share * shareSize; item < end; ++item) (*work)(item);
            std::lock_guard lock(mutex);
            if (++done == count) allDone.notify_one();
        }
    }

    const size_t items;
    const size_t shareSize;
    const size_t count;
    std::atomic<size_t> next{0};
    std::mutex mutex;  // guards done
    std::condition_variable allDone;
    size_t done = 0;
};

}  // namespace

void shareWork(boost::asio::io_context& io, size_t items, size_t shareSize, size_t helpers,
               const std::function<void(size_t item)>& work) {
    shareSize = std::max<size_t>(shareSize, 1);
    size_t count = (items + shareSize - 1) / shareSize;
    auto shares = std::make_shared<Shares>(items, shareSize, count);
    // The caller takes a share too, so more helpers than shares less one
    // would only wake threads for nothing.
    helpers = std::min(helpers, count > 0 ? count - 1 : 0);
    for (size_t i = 0; i < helpers; ++i) {
        // `work` stays valid while a share is left: the caller is still in
        // this function, waiting for it.
        boost::asio::post(io, [shares, job = &work] { shares->take(job); });
    }
    shares->take(&work);
    std::unique_lock lock(shares->mutex);
    shares->allDone.wait(lock, [&] { return shares->done == shares->count; });
}

}  // namespace vellora::net

// CoverCache: the covers of the songs a window lists, fetched from their
// "pic" addresses off the window's thread and kept for the addresses asked
// for last.
//
// The owner asks cover(url) whenever it wants to show a cover: it gets the
// picture's bytes once they came, and the first ask queues a fetch. One
// worker thread fetches the queue in order and hands each answer to the
// owner through an OwnerInbox, whose wake asks the owner to come and
// deliver(); deliver() keeps the answers and names the addresses that now
// have one, so that the owner shows them. A fetch that failed answers with
// no bytes, which are kept like any picture: an address that gives nothing
// is not asked again while it stays in the cache, and shows nothing.
//
// At most `capacity` addresses are kept or waiting: asking for one more
// drops the one asked for longest ago, and its fetch if it still waits.
// The owner asks only for what it shows, so a capacity above the rows a
// list shows at once never drops a cover that is on the screen.
//
// Threads: everything but the fetch function belongs to the owner's thread
// (a window's main thread); the fetch function runs on the worker thread.
// The wake runs on the worker with the inbox's lock held: it must only post.
// The destructor waits for the fetch under way, which the fetch's own
// time-outs bound.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/base/owner_inbox.h"

namespace vellora::search {

class CoverCache {
  public:
    // Returns the bytes at `url`, or empty bytes when there are none.
    using Fetch = std::function<std::string(const std::string& url)>;

    CoverCache(size_t capacity, Fetch fetch, std::function<void()> wake);
    ~CoverCache();
    CoverCache(const CoverCache&) = delete;
    CoverCache& operator=(const CoverCache&) = delete;

    // The picture at `url` when its fetch has been delivered (empty bytes
    // when it failed), else nothing; the first ask queues the fetch. An
    // empty address has no picture. The pointer holds until the next call.
    const std::string* cover(const std::string& url);
    // Keeps the answers that came; returns the addresses they answered.
    std::vector<std::string> deliver();

  private:
    struct Entry {
        std::string url;
        std::optional<std::string> bytes;  // nothing while the fetch is under way
    };
    using Answer = std::pair<std::string, std::string>;  // url, bytes

    void fetchLoop();
    void drop(const std::string& url);

    const size_t capacity_;
    const Fetch fetch_;
    // The owner's: least recently asked first.
    std::vector<Entry> entries_;

    std::mutex mutex_;  // guards pending_ and stopping_
    std::condition_variable queued_;
    std::deque<std::string> pending_;  // addresses waiting for the worker
    bool stopping_ = false;

    OwnerInbox<Answer> answers_;
    std::thread worker_;  // last member: starts when everything it uses exists
};

// The window's fetch: one GET with short time-outs (web_request.h). The
// status is not looked at: an error page's bytes are no picture, and the
// window shows nothing for them.
std::string fetchCover(const std::string& url);

}  // namespace vellora::search

/*
 * Keeps a least-recently-asked list of cover addresses on the owner's thread. New addresses go
 * through a mutex-guarded queue to one worker thread, which fetches each and puts the answer in an
 * inbox. cover() reorders the list or queues a fetch, and deliver() moves the inbox's answers into
 * their entries. The destructor closes the inbox, clears the queue and joins the worker, which
 * finishes at most the fetch under way.
 */
#include "common/search/cover_cache.h"

#include <algorithm>
#include <chrono>

#include "common/search/web_request.h"

namespace vellora::search {

// worker_ is initialised last, so every member fetchLoop() touches exists before the thread
// starts.
CoverCache::CoverCache(size_t capacity, Fetch fetch, std::function<void()> wake)
    : capacity_(capacity),
      fetch_(std::move(fetch)),
      answers_(std::move(wake)),
      worker_([this] { fetchLoop(); }) {}

CoverCache::~CoverCache() {
    // First, so that the fetch under way wakes nobody when it ends.
    answers_.close();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Clearing the queue stops the worker from taking anything new after the current fetch.
        pending_.clear();
    }
    queued_.notify_all();
    worker_.join();
}

const std::string* CoverCache::cover(const std::string& url) {
    if (url.empty()) return nullptr;
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.url == url; });
    if (found != entries_.end()) {
        // The hit moves to the back and the rest keep their order: asking for a in [a,b,c] gives
        // [b,c,a].
        std::rotate(found, found + 1, entries_.end());
        const Entry& entry = entries_.back();
        // A failed fetch yields a pointer to empty bytes, while a fetch still waiting yields
        // nullptr.
        return entry.bytes ? &*entry.bytes : nullptr;
    }
    if (entries_.size() == capacity_) {
        // A fetch that is already running is not stopped, and deliver() ignores its answer once
        // the entry is gone.
        drop(entries_.front().url);
        entries_.erase(entries_.begin());
    }
    entries_.push_back({url, std::nullopt});
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(url);
    }
    // The notify comes after the lock is released, so the woken worker does not block on it at
    // once.
    queued_.notify_one();
    return nullptr;
}

void CoverCache::drop(const std::string& url) {
    std::lock_guard lock(mutex_);
    std::erase(pending_, url);
}

std::vector<std::string> CoverCache::deliver() {
    std::vector<std::string> answered;
    for (Answer& answer : answers_.take()) {
        auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return entry.url == answer.first; });
        // An address dropped while its fetch ran is not kept.
        if (found == entries_.end() || found->bytes) continue;
        found->bytes = std::move(answer.second);
        answered.push_back(std::move(answer.first));
    }
    return answered;
}

void CoverCache::fetchLoop() {
    for (;;) {
        std::string url;
        {
            std::unique_lock lock(mutex_);
            // stopping_ is checked before the queue, so a shutdown never starts another fetch.
            queued_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (stopping_) return;
            url = std::move(pending_.front());
            pending_.pop_front();
        }
        // The fetch runs outside the lock, so cover() and drop() never wait on the network.
        std::string bytes = fetch_(url);
        answers_.put({std::move(url), std::move(bytes)});
    }
}

std::string fetchCover(const std::string& url) {
    // A cover comes from the LAN: an address that does not answer at once
    // is given up soon, so that the window's close never waits long.
    WebRequest request;
    request.url = url;
    // These limits bound how long the destructor's join can wait on a fetch.
    request.timeoutSeconds = 3;
    request.transferDeadline = std::chrono::seconds(10);
    return request.send();
}

}  // namespace vellora::search

// OwnerInbox: items that any thread hands to one owning thread (a program's
// main thread), taken there in the order they were handed in.
//
// put() appends under the inbox's lock and, when the inbox was empty, calls
// the wake callback, which asks the owner to come and take(); take() returns
// every pending item at once. A burst of puts thus costs one wake and one
// visit of the owner, however long it is, and no item waits without a wake
// on its way: the inbox is empty again only after a take(), and the next
// put() wakes again.
//
// The wake callback runs on the putting thread with the inbox's lock held,
// so that close() is a barrier: once close() has returned, no wake is under
// way and none follows, and the owner may go. The callback must therefore
// only post (queue an event for the owner); it must never wait, nor call
// into the inbox.
//
// Thread-safe: put() from any thread; take() and close() on the owner's
// thread (take() from anywhere is safe, but only the owner gives order a
// meaning).
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vellora {

template <typename T>
class OwnerInbox {
  public:
    using Wake = std::function<void()>;

    explicit OwnerInbox(Wake wake) : wake_(std::move(wake)) {}
    OwnerInbox(const OwnerInbox&) = delete;
    OwnerInbox& operator=(const OwnerInbox&) = delete;

    // Hands `item` to the owner; after close() it is dropped.
    void put(T item) {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        items_.push_back(std::move(item));
        if (items_.size() == 1) wake_();
    }

    // Every item put since the last take, oldest first.
    [[nodiscard]] std::vector<T> take() {
        std::vector<T> items;
        std::lock_guard lock(mutex_);
        items.swap(items_);
        return items;
    }

    // From now on put() neither keeps nor wakes; the pending items go.
    void close() noexcept {
        std::lock_guard lock(mutex_);
        closed_ = true;
        items_.clear();
    }

  private:
    std::mutex mutex_;  // guards items_ and closed_, and spans each wake
    std::vector<T> items_;
    bool closed_ = false;
    const Wake wake_;
};

}  // namespace vellora

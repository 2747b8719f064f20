// QueueFeed: the request queue as one view sees it, kept on the view's own
// thread (the main thread of the window).
//
// The feed starts from the queue's rows as they stand and subscribes to its
// changes in the same step (RequestQueue::snapshotAndSubscribe), so it
// neither misses nor doubles a row. The queue's listener runs on whichever
// thread changed the queue (the transport's threads, for requests), under
// the queue's lock: it only puts the change into an OwnerInbox, whose wake
// callback asks the owner to come for it. The owner then takes the pending
// changes in order and applies each to the rows, one by one, so that a view
// can announce each (a Qt model's begin/end calls) around it.
//
// Threads: the wake callback runs on changing threads, with the queue's lock
// and the inbox's lock held: it must only post to the owner. Everything else
// runs on the owner's thread. The feed may go before the queue: the
// destructor closes the inbox, after which the queue's listener (which
// outlives the feed, as listeners live as long as the queue) does nothing
// and no wake is under way.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "common/base/owner_inbox.h"
#include "server/core/request_queue.h"

namespace vellora::server {

class QueueFeed {
  public:
    using Wake = std::function<void()>;

    QueueFeed(RequestQueue& queue, Wake wake);
    ~QueueFeed();
    QueueFeed(const QueueFeed&) = delete;
    QueueFeed& operator=(const QueueFeed&) = delete;

    // The rows as the changes applied so far leave them.
    const std::deque<QueueRow>& rows() const { return rows_; }
    // The changes made since the last call, oldest first; apply each.
    [[nodiscard]] std::vector<QueueChange> takeChanges() { return inbox_->take(); }
    // Applies one change to rows(). False, and nothing changes, when it
    // names a row that rows() does not hold (a view then announces nothing).
    bool apply(const QueueChange& change);
    // Whether apply(change) would change rows(), for a view that announces
    // the change before applying it.
    bool applies(const QueueChange& change) const;

  private:
    std::deque<QueueRow> rows_;
    // Shared with the queue's listener, which outlives the feed.
    std::shared_ptr<OwnerInbox<QueueChange>> inbox_;
};

}  // namespace vellora::server

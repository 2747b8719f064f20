/*
 * Keeps a copy of the queue's rows that changes only when the owner applies them. The constructor
 * takes the snapshot and subscribes in one call. The listener captures only the shared inbox,
 * never the feed. applies() checks that a change fits the current rows, and apply() uses that
 * check before changing anything.
 */
#include "server/core/queue_feed.h"

namespace vellora::server {

QueueFeed::QueueFeed(RequestQueue& queue, Wake wake)
    : inbox_(std::make_shared<OwnerInbox<QueueChange>>(std::move(wake))) {
    // The lambda holds its own copy of the shared pointer, so the inbox outlives the feed for as
    // long as the queue keeps the listener.
    std::vector<QueueRow> rows = queue.snapshotAndSubscribe(
        [inbox = inbox_](const QueueChange& change) { inbox->put(change); });
    rows_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

QueueFeed::~QueueFeed() {
    inbox_->close();
}

bool QueueFeed::applies(const QueueChange& change) const {
    switch (change.kind) {
        case QueueChange::Kind::RowAppended:
        case QueueChange::Kind::AllRemoved:
            return true;
        case QueueChange::Kind::RowRemoved:
        case QueueChange::Kind::CellChanged:
            // A row is valid only within 0 to size − 1; with 3 rows, row 3 is rejected. A cell
            // change also needs a column from 0 to kQueueColumnCount − 1.
            return change.row >= 0 && static_cast<size_t>(change.row) < rows_.size() &&
                   (change.kind == QueueChange::Kind::RowRemoved ||
                    (change.column >= 0 && change.column < kQueueColumnCount));
    }
    // Reached only for a kind value outside the four listed.
    return false;
}

bool QueueFeed::apply(const QueueChange& change) {
    if (!applies(change)) return false;
    // This cast is only used by the CellChanged case; the other kinds either ignore it or index
    // with `change.row` directly.
    auto row = static_cast<size_t>(change.row);
    switch (change.kind) {
        case QueueChange::Kind::RowAppended:
            rows_.push_back(change.cells);
            break;
        case QueueChange::Kind::RowRemoved:
            rows_.erase(rows_.begin() + change.row);
            break;
        case QueueChange::Kind::AllRemoved:
            rows_.clear();
            break;
        case QueueChange::Kind::CellChanged: {
            auto column = static_cast<size_t>(change.column);
            // Only the changed column is copied from the cells the change carries.
            rows_[row][column] = change.cells[column];
            break;
        }
    }
    return true;
}

}  // namespace vellora::server

/*
 * Keeps the song queue as two parallel deques, the five visible cells of each row and a tag with
 * its id and owner, plus a running byte total, all behind one mutex. Every public method takes the
 * lock and then works through a Locked helper, so the helpers assume it is held and never lock
 * again. Appends, cell edits and removals report a QueueChange to every listener through notify()
 * while the lock is still held. Ids come from lastId_ and only grow, which keeps tags_ sorted for
 * the id lookup.
 */
#include "server/core/request_queue.h"

#include <algorithm>

#include "common/text/system_texts.h"

namespace vellora::server {
namespace {

// Sum of the cell sizes in bytes, the measure that bytes_ and maxBytes use.
size_t rowBytes(const QueueRow& row) {
    size_t bytes = 0;
    for (const std::string& cell : row) bytes += cell.size();
    return bytes;
}

}  // namespace

void RequestQueue::setLimits(Limits limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
}

RequestQueue::Limits RequestQueue::limits() const {
    std::lock_guard lock(mutex_);
    return limits_;
}

int RequestQueue::rowCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

size_t RequestQueue::byteCount() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

RequestQueue::Append RequestQueue::appendRow(std::string_view requester, std::string_view title,
                                             std::string_view address) {
    std::lock_guard lock(mutex_);
    // The plain append passes an empty owner, so its row counts toward no owner's waiting limit.
    return appendLocked({}, requester, title, address).outcome;
}

RequestQueue::Appended RequestQueue::appendOwnedRow(std::string_view owner, size_t mostWaiting,
                                                    std::string_view requester,
                                                    std::string_view title,
                                                    std::string_view address) {
    std::lock_guard lock(mutex_);
    size_t waiting = 0;
    // A row counts only when it has this owner and its state cell still holds the waiting text, so
    // a row that started playing no longer counts.
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (tags_[i].owner == owner && rows_[i][kColumnState] == text::systemTexts().waiting) {
            ++waiting;
        }
    }
    // With mostWaiting 3 and three rows waiting, the append is refused; mostWaiting 0 refuses
    // every owned row.
    if (waiting >= mostWaiting) return {Append::TooManyWaiting};
    return appendLocked(owner, requester, title, address);
}

RequestQueue::Appended RequestQueue::appendLocked(std::string_view owner,
                                                  std::string_view requester,
                                                  std::string_view title,
                                                  std::string_view address) {
    if (rows_.size() >= limits_.maxRows) return {Append::TooManyRows};
    // The # cell is the row count before the append plus one: three queued rows give "4", and
    // after removals a number can repeat.
    QueueRow row{std::to_string(rows_.size() + 1), std::string(requester), std::string(title),
                 text::systemTexts().waiting, std::string(address)};
    size_t bytes = rowBytes(row);
    // min keeps the unsigned subtraction from wrapping when bytes_ already exceeds maxBytes, after
    // setLimits lowers it or setCell grows a cell. With maxBytes 100 and bytes_ 90, a 15-byte row
    // is refused since 15 > 10. An empty queue takes a row of any size.
    if (!rows_.empty() && bytes > limits_.maxBytes - std::min(bytes_, limits_.maxBytes)) {
        return {Append::TooManyBytes};
    }
    // lastId_ advances only once both caps pass, so a refused append uses up no id.
    RowId id = ++lastId_;
    rows_.push_back(std::move(row));
    tags_.push_back({id, std::string(owner)});
    bytes_ += bytes;
    // Without listeners, notify is skipped and no change is built.
    if (!listeners_.empty()) {
        notify({QueueChange::Kind::RowAppended, static_cast<int>(rows_.size() - 1), -1,
                rows_.back(), id});
    }
    return {Append::Done, id};
}

int RequestQueue::findFirst(int column, std::string_view text) const {
    std::lock_guard lock(mutex_);
    return findFirstLocked(column, text);
}

std::string RequestQueue::cell(int row, int column) const {
    std::lock_guard lock(mutex_);
    if (!validRow(row) || column < 0 || column >= kQueueColumnCount) return {};
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void RequestQueue::setCell(int row, int column, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!validRow(row) || column < 0 || column >= kQueueColumnCount) return;
    std::string& cell = rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
    // The old cell is part of bytes_, so subtracting its size first keeps the unsigned sum from
    // going below zero.
    bytes_ = bytes_ - cell.size() + text.size();
    cell = text;
    QueueChange change{
        QueueChange::Kind::CellChanged, row, column, {}, tags_[static_cast<size_t>(row)].id};
    change.cells[static_cast<size_t>(column)] = text;
    notify(change);
}

void RequestQueue::removeRow(int row) {
    std::lock_guard lock(mutex_);
    removeRowLocked(row);
}

void RequestQueue::removeAll() {
    std::lock_guard lock(mutex_);
    rows_.clear();
    tags_.clear();
    bytes_ = 0;
    notify({QueueChange::Kind::AllRemoved, -1, -1, {}});
}

bool RequestQueue::skipPlaying() {
    std::lock_guard lock(mutex_);
    // The only row is never skipped, even when it is playing.
    if (rows_.size() <= 1) return false;
    int playing = findFirstLocked(kColumnState, text::systemTexts().playing);
    if (playing < 0) return false;
    removeRowLocked(playing);
    return true;
}

RequestQueue::Skip RequestQueue::skipPlayingRow(RowId id) {
    std::lock_guard lock(mutex_);
    int row = rowWithIdLocked(id);
    if (row < 0) return Skip::NoSuchRow;
    // The checks run in this order: a missing id reports NoSuchRow, and an only row that is not
    // playing reports NotPlaying.
    if (rows_[static_cast<size_t>(row)][kColumnState] != text::systemTexts().playing) {
        return Skip::NotPlaying;
    }
    if (rows_.size() <= 1) return Skip::OnlyRow;
    removeRowLocked(row);
    return Skip::Done;
}

bool RequestQueue::removeRowWithId(RowId id) {
    std::lock_guard lock(mutex_);
    int row = rowWithIdLocked(id);
    if (row < 0) return false;
    removeRowLocked(row);
    return true;
}

RequestQueue::Head RequestQueue::head(size_t most) const {
    std::lock_guard lock(mutex_);
    Head head;
    head.rowCount = rows_.size();
    size_t count = std::min(most, rows_.size());
    head.rows.reserve(count);
    for (size_t i = 0; i < count; ++i) head.rows.push_back({tags_[i].id, tags_[i].owner, rows_[i]});
    return head;
}

std::vector<QueueRow> RequestQueue::snapshot() const {
    std::lock_guard lock(mutex_);
    return {rows_.begin(), rows_.end()};
}

void RequestQueue::subscribe(Listener listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

std::vector<QueueRow> RequestQueue::snapshotAndSubscribe(Listener listener) {
    std::lock_guard lock(mutex_);
    // Subscribing and copying under one lock leaves no change between the copy and the first
    // notification.
    listeners_.push_back(std::move(listener));
    return {rows_.begin(), rows_.end()};
}

int RequestQueue::findFirstLocked(int column, std::string_view text) const {
    if (column < 0 || column >= kQueueColumnCount) return -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i][static_cast<size_t>(column)] == text) return static_cast<int>(i);
    }
    return -1;
}

int RequestQueue::rowWithIdLocked(RowId id) const {
    // Ids grow from the head to the tail, so a binary search finds the row.
    auto found = std::lower_bound(tags_.begin(), tags_.end(), id,
                                  [](const RowTag& tag, RowId wanted) { return tag.id < wanted; });
    // lower_bound lands on the first tag not below id; another id there means the row is gone.
    if (found == tags_.end() || found->id != id) return -1;
    return static_cast<int>(found - tags_.begin());
}

void RequestQueue::removeRowLocked(int row) {
    if (!validRow(row)) return;
    // Bytes are subtracted before the cells are moved into the change, while rowBytes still sees
    // them.
    bytes_ -= rowBytes(rows_[static_cast<size_t>(row)]);
    QueueChange change{QueueChange::Kind::RowRemoved, row, -1,
                       std::move(rows_[static_cast<size_t>(row)]),
                       tags_[static_cast<size_t>(row)].id};
    // Rows and tags are erased together so tags_[i] stays paired with rows_[i]; later rows move
    // down one index but keep their ids.
    rows_.erase(rows_.begin() + row);
    tags_.erase(tags_.begin() + row);
    notify(change);
}

void RequestQueue::notify(const QueueChange& change) const {
    // Runs with the caller's lock held, so a listener that calls back into the queue locks the
    // same mutex again.
    for (const Listener& listener : listeners_) listener(change);
}

}  // namespace vellora::server

// RequestQueue: the server's queue of requested songs, a table of rows with
// five text columns (#, requester, title, state, address).
//
// Rows are only ever appended at the end; row 0 is the head. The "#" cell is
// the row's index at the time it was appended, plus 1, and is never
// renumbered. The queue lives in memory only and starts empty.
//
// Thread-safe: one lock guards the whole table and every operation holds it
// for its whole span, so each operation is atomic (appendRow included: no
// reader ever sees a half-filled row). The queue has two caps, on rows and
// on the bytes of all cells together: appendRow checks and appends under the
// one lock, so concurrent requests can never pass a cap together. A row is
// always taken into an empty queue, so no single cell is refused for its
// length. Listeners are called with that lock
// held, on the thread that made the change, in the order of the changes; a
// listener must not call back into the queue (post the change to your own
// thread instead).
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::server {

enum QueueColumn : int {
    kColumnNumber = 0,
    kColumnRequester = 1,
    kColumnTitle = 2,
    kColumnState = 3,
    kColumnAddress = 4,
    kQueueColumnCount = 5,
};

using QueueRow = std::array<std::string, kQueueColumnCount>;

struct QueueChange {
    enum class Kind { RowAppended, RowRemoved, CellChanged, AllRemoved };
    Kind kind;
    int row = -1;     // RowAppended, RowRemoved, CellChanged
    int column = -1;  // CellChanged
    QueueRow cells;   // RowAppended: the new row; RowRemoved: the row removed;
                      // CellChanged: cells[column]
};

class RequestQueue {
  public:
    using Listener = std::function<void(const QueueChange&)>;
    struct Limits {
        size_t maxRows = 10'000;
        size_t maxBytes = size_t{64} << 20;  // the text of every cell of every row
    };
    enum class Append { Done, TooManyRows, TooManyBytes };

    void setLimits(Limits limits);
    Limits limits() const;
    int rowCount() const;
    // The bytes of every cell of every row.
    size_t byteCount() const;
    // Appends a row: #, requester, title, "等待播放", address. A row past
    // either cap is not appended (and nothing queued changes); the result
    // says which cap, for the caller to report outside the lock.
    Append appendRow(std::string_view requester, std::string_view title, std::string_view address);
    // Index of the first row whose cell in `column` equals `text` byte for byte, or -1.
    int findFirst(int column, std::string_view text) const;
    // The cell's text; empty for a row or column that does not exist.
    std::string cell(int row, int column) const;
    // No effect for a row or column that does not exist.
    void setCell(int row, int column, std::string_view text);
    // No effect for a row that does not exist.
    void removeRow(int row);
    void removeAll();
    // Skips the playing song: when more than one row is queued, removes the
    // first row marked "正在播放". Returns whether a row was removed.
    bool skipPlaying();
    // A copy of every row, for views that show the queue.
    std::vector<QueueRow> snapshot() const;

    // Registers a listener for every later change; listeners live as long as the queue.
    void subscribe(Listener listener);
    // The same, and returns the rows as they stand at that moment, under the
    // one lock: a view that mirrors the queue starts from these rows and
    // applies every later change, so it neither misses nor doubles a row.
    std::vector<QueueRow> snapshotAndSubscribe(Listener listener);

  private:
    bool validRow(int row) const { return row >= 0 && static_cast<size_t>(row) < rows_.size(); }
    int findFirstLocked(int column, std::string_view text) const;
    void removeRowLocked(int row);
    void notify(const QueueChange& change) const;

    mutable std::mutex mutex_;   // guards rows_, bytes_, limits_ and listeners_
    std::deque<QueueRow> rows_;  // removals are mostly at the head
    size_t bytes_ = 0;           // the sum of rowBytes() over rows_
    Limits limits_;
    std::vector<Listener> listeners_;
};

}  // namespace vellora::server

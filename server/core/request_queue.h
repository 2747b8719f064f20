// RequestQueue: the server's queue of requested songs, a table of rows with
// five text columns (#, requester, title, state, address).
//
// Besides its cells, every row has an id of its own, given when it is
// appended and never given again (the "#" cell is shown, but repeats once
// rows are removed), and the owner that asked for it when that is a web
// guest (empty for the rest). Both stay out of the cells: views show five
// columns, and an action on a row names its id, so that no change in between
// makes it act on another row.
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
#include <cstdint>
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

using RowId = uint64_t;  // 1 for the first row appended; 0 for none

struct QueueChange {
    enum class Kind { RowAppended, RowRemoved, CellChanged, AllRemoved };
    Kind kind;
    int row = -1;     // RowAppended, RowRemoved, CellChanged
    int column = -1;  // CellChanged
    QueueRow cells;   // RowAppended: the new row; RowRemoved: the row removed;
                      // CellChanged: cells[column]
    RowId id = 0;     // RowAppended, RowRemoved, CellChanged: the row's id
};

// A row with what the cells do not show, as a snapshot lists it.
struct ListedRow {
    RowId id = 0;
    std::string owner;
    QueueRow cells;
};

class RequestQueue {
  public:
    using Listener = std::function<void(const QueueChange&)>;
    struct Limits {
        size_t maxRows = 10'000;
        size_t maxBytes = size_t{64} << 20;  // the text of every cell of every row
    };
    enum class Append { Done, TooManyRows, TooManyBytes, TooManyWaiting };
    struct Appended {
        Append outcome;
        RowId id = 0;  // the new row's, when it is Done
    };
    enum class Skip { Done, NoSuchRow, NotPlaying, OnlyRow };
    // The first rows of the queue and how many it holds in all.
    struct Head {
        std::vector<ListedRow> rows;
        size_t rowCount = 0;
    };

    void setLimits(Limits limits);
    Limits limits() const;
    int rowCount() const;
    // The bytes of every cell of every row.
    size_t byteCount() const;
    // Appends a row: #, requester, title, "等待播放", address. A row past
    // either cap is not appended (and nothing queued changes); the result
    // says which cap, for the caller to report outside the lock.
    Append appendRow(std::string_view requester, std::string_view title, std::string_view address);
    // The same for a row that `owner` asks for, who may have at most
    // `mostWaiting` rows waiting (TooManyWaiting past it); the new row's id.
    Appended appendOwnedRow(std::string_view owner, size_t mostWaiting, std::string_view requester,
                            std::string_view title, std::string_view address);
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
    // The same for the row `id` only: it is skipped when it is the playing
    // row and another row is queued.
    Skip skipPlayingRow(RowId id);
    // Removes the row `id`; false when no row has it.
    bool removeRowWithId(RowId id);
    // A copy of every row, for views that show the queue.
    std::vector<QueueRow> snapshot() const;
    // A copy of the first `most` rows, with their ids and owners.
    Head head(size_t most) const;

    // Registers a listener for every later change; listeners live as long as the queue.
    void subscribe(Listener listener);
    // The same, and returns the rows as they stand at that moment, under the
    // one lock: a view that mirrors the queue starts from these rows and
    // applies every later change, so it neither misses nor doubles a row.
    std::vector<QueueRow> snapshotAndSubscribe(Listener listener);

  private:
    bool validRow(int row) const { return row >= 0 && static_cast<size_t>(row) < rows_.size(); }
    int findFirstLocked(int column, std::string_view text) const;
    int rowWithIdLocked(RowId id) const;
    Appended appendLocked(std::string_view owner, std::string_view requester,
                          std::string_view title, std::string_view address);
    void removeRowLocked(int row);
    void notify(const QueueChange& change) const;

    // What a row holds besides its cells.
    struct RowTag {
        RowId id;
        std::string owner;
    };

    mutable std::mutex mutex_;   // guards every member below
    std::deque<QueueRow> rows_;  // removals are mostly at the head
    std::deque<RowTag> tags_;    // tags_[i] belongs to rows_[i]
    RowId lastId_ = 0;
    size_t bytes_ = 0;  // the sum of rowBytes() over rows_
    Limits limits_;
    std::vector<Listener> listeners_;
};

}  // namespace vellora::server

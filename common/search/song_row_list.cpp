/*
 * Holds result rows behind one mutex; append numbers each row from rowsBefore_ plus rows held, so
 * overlapping appends never share a number.
 */
#include "common/search/song_row_list.h"

namespace vellora::search {

void SongRowList::clear() {
    std::lock_guard lock(mutex_);
    rows_.clear();
    // Zeroing this restarts numbering at 1 after a clear.
    rowsBefore_ = 0;
}

void SongRowList::append(std::vector<SongRow> rows) {
    std::lock_guard lock(mutex_);
    for (SongRow& row : rows) {
        // With rowsBefore_ 10 and 3 rows held, the next row gets "14".
        row.number = std::to_string(rowsBefore_ + rows_.size() + 1);
        rows_.push_back(std::move(row));
    }
}

std::vector<SongRow> SongRowList::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

}  // namespace vellora::search

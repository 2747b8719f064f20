// SongRowList: a result list held in memory, for front ends without a
// window (vellora-cli) and for tests.
//
// Thread-safe: one lock guards the rows, so search runs on any threads may
// clear and append while another thread reads.
#pragma once

#include <mutex>
#include <vector>

#include "common/search/song_search.h"

namespace vellora::search {

class SongRowList : public SongResultList {
  public:
    // `rowsBefore`: how many rows a window's list would hold before the
    // first appended one. vellora-cli fetches page N alone and numbers its
    // rows as the list does after N - 1 full pages (page 2 gives 11 to 20);
    // clear() starts the numbering at 1 again.
    explicit SongRowList(size_t rowsBefore = 0) : rowsBefore_(rowsBefore) {}

    void clear() override;
    void append(std::vector<SongRow> rows) override;
    // A copy of the rows as they stand.
    std::vector<SongRow> rows() const;

  private:
    mutable std::mutex mutex_;  // guards rows_ and rowsBefore_
    std::vector<SongRow> rows_;
    size_t rowsBefore_;
};

}  // namespace vellora::search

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
    void clear() override;
    void append(std::vector<SongRow> rows) override;
    // A copy of the rows as they stand.
    std::vector<SongRow> rows() const;

  private:
    mutable std::mutex mutex_;  // guards rows_
    std::vector<SongRow> rows_;
};

}  // namespace vellora::search

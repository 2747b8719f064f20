// SongListStore: one song list file ("已点歌曲.dta" or "收藏歌曲.dta") that
// never loses a stored row.
//
// - A save replaces the file whole (file_replace.h): a failure or a killed
//   process mid-save leaves the old file.
// - Every edit (append, remove, remove all) runs under an exclusive lock on
//   "<file>.lock" beside the file (file_lock.h), applied to the file's
//   contents as they are at that moment, re-read under the lock, then saved.
//   So two writers (the client's window and `vellora-cli request --history`,
//   or two threads) never lose each other's rows, and no edit can save a
//   list that was never loaded over the stored one.
// - Each edit returns the rows as saved, for the caller to show: rows that
//   another writer added meanwhile are among them.
//
// Row numbers (column 0) are never renumbered: an appended row gets its
// 0-based position plus 1, which may repeat a number after removals.
//
// Thread-safe: holds only the path and the seam; any thread may call any
// method, and calls of other objects or processes on the same file take
// turns through the lock. The calls block on file I/O and on the lock, which
// another writer holds only for one read and one save.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "client/song_list_file.h"
#include "common/base/file_replace.h"
#include "common/base/result.h"

namespace vellora::client {

class SongListStore {
  public:
    // `beforeRename` is a test seam (file_replace.h) run at every save.
    explicit SongListStore(std::filesystem::path file, BeforeRename beforeRename = {});

    // The stored rows; none for a missing file. An error only when the file
    // exists and cannot be read. Reads take no lock: a save renames a whole
    // file into place, so a reader sees the old list or the new one.
    [[nodiscard]] Result<std::vector<SongRow>> load() const;

    // Appends the row number, title, singer and address (columns 0 to 3;
    // the address sits in column 3 in these lists) and saves.
    [[nodiscard]] Result<std::vector<SongRow>> append(std::string_view title,
                                                      std::string_view singer,
                                                      std::string_view address) const;

    // Removes the row the caller showed, found by its six texts rather than
    // its place, which another writer may have moved. Of equal rows one
    // goes (they are alike in every column); when no equal row is left
    // (another writer removed it), nothing does.
    [[nodiscard]] Result<std::vector<SongRow>> remove(const SongRow& shown) const;

    // Removes every row the caller showed (`shown`, each matched once);
    // rows that another writer added meanwhile stay.
    [[nodiscard]] Result<std::vector<SongRow>> removeAll(const std::vector<SongRow>& shown) const;

    const std::filesystem::path& file() const { return file_; }

  private:
    template <typename Edit>
    Result<std::vector<SongRow>> edit(Edit&& change) const;

    std::filesystem::path file_;
    std::filesystem::path lockFile_;
    BeforeRename beforeRename_;
};

}  // namespace vellora::client

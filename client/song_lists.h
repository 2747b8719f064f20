// SongLists: the client's two stored lists in its data directory, the
// history ("已点歌曲.dta") and the favourites ("收藏歌曲.dta"), and the two
// additions the window and vellora-cli make to them.
//
// Thread-safe, as SongListStore: any thread, any process, takes turns
// through each file's lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "client/song_list_store.h"

namespace vellora::client {

class SongLists {
  public:
    explicit SongLists(const std::filesystem::path& dataDirectory,
                       const BeforeRename& beforeRename = {});

    const SongListStore& history() const { return history_; }
    const SongListStore& favourites() const { return favourites_; }

    // A song requested from the search results enters the history (the
    // address in column 3) and the history file is saved. Returns the
    // history as saved.
    [[nodiscard]] Result<std::vector<SongRow>> addHistoryRow(std::string_view title,
                                                             std::string_view singer,
                                                             std::string_view address) const;

    // "加入收藏": the history row's title, singer and address (columns 1 to
    // 3) enter the favourites and the favourites file is saved. With no row
    // selected (nothing) nothing is stored, and the favourites come back as
    // stored. Returns the favourites.
    [[nodiscard]] Result<std::vector<SongRow>> addFavourite(
        const std::optional<SongRow>& historyRow) const;

  private:
    SongListStore history_;
    SongListStore favourites_;
};

}  // namespace vellora::client

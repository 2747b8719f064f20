/*
 * Opens the history and favourites stores as two files in one data directory, both using the same
 * test seam. It passes the two additions to the right store, each under that store's own lock.
 */
#include "client/song_lists.h"

#include "common/text/system_texts.h"

namespace vellora::client {

using text::SystemFileNames;

SongLists::SongLists(const std::filesystem::path& dataDirectory, const BeforeRename& beforeRename)
    : history_(dataDirectory / SystemFileNames::history, beforeRename),
      favourites_(dataDirectory / SystemFileNames::favourites, beforeRename) {}

Result<std::vector<SongRow>> SongLists::addHistoryRow(std::string_view title,
                                                      std::string_view singer,
                                                      std::string_view address) const {
    return history_.append(title, singer, address);
}

Result<std::vector<SongRow>> SongLists::addFavourite(
    const std::optional<SongRow>& historyRow) const {
    // Storing an empty song for a click with no selection helps nobody.
    if (!historyRow) return favourites_.load();
    // The favourite's column 0 gets a new number from the favourites' own count, not the history
    // row's number.
    return favourites_.append(historyRow->title, historyRow->singer, historyRow->lyrics);
}

}  // namespace vellora::client

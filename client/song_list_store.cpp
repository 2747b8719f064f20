/*
 * Backs SongListStore. load() reads the file and decodes it. edit() runs the read, change and save
 * cycle under the lock file. append, remove and removeAll are change callbacks for edit() that
 * report whether they changed the rows, so an edit that changes nothing does not rewrite the file.
 */
#include "client/song_list_store.h"

#include <algorithm>
#include <string>

#include "common/base/file_lock.h"

namespace vellora::client {

SongListStore::SongListStore(std::filesystem::path file, BeforeRename beforeRename)
    : file_(std::move(file)),
      lockFile_(file_.string() + ".lock"),
      beforeRename_(std::move(beforeRename)) {}

Result<std::vector<SongRow>> SongListStore::load() const {
    Result<std::string> bytes = readWholeFile(file_);
    if (!bytes) return Error{bytes.error()};
    return decodeSongList(*bytes);
}

template <typename Edit>
Result<std::vector<SongRow>> SongListStore::edit(Edit&& change) const {
    // The FileLock lives until edit() returns, so the read and the save below happen inside one
    // lock.
    Result<FileLock> lock = FileLock::acquire(lockFile_);
    if (!lock) return Error{lock.error()};
    // The rows as they are now, under the lock: another writer may have
    // saved since the caller last looked.
    Result<std::vector<SongRow>> rows = load();
    if (!rows) return rows;
    // Returns the rows as read, without writing them back.
    if (!change(*rows)) return rows;  // nothing changed: nothing to save
    if (Status saved = replaceFileContents(file_, encodeSongList(*rows), beforeRename_); !saved) {
        return Error{saved.error()};
    }
    return rows;
}

Result<std::vector<SongRow>> SongListStore::append(std::string_view title, std::string_view singer,
                                                   std::string_view address) const {
    return edit([&](std::vector<SongRow>& rows) {
        SongRow row;
        // The number comes from the current row count. For example, with rows "1", "2" and "3",
        // removing "2" and then appending gives a second "3".
        row.number = std::to_string(rows.size() + 1);
        row.title = title;
        row.singer = singer;
        row.lyrics = address;  // column 3 holds the address in these lists
        rows.push_back(std::move(row));
        return true;
    });
}

Result<std::vector<SongRow>> SongListStore::remove(const SongRow& shown) const {
    return edit([&](std::vector<SongRow>& rows) {
        // Matches on SongRow's ==, and only the first equal row is taken.
        auto match = std::find(rows.begin(), rows.end(), shown);
        if (match == rows.end()) return false;
        rows.erase(match);
        return true;
    });
}

Result<std::vector<SongRow>> SongListStore::removeAll(const std::vector<SongRow>& shown) const {
    return edit([&](std::vector<SongRow>& rows) {
        // A copy, because each match is erased from it. If two equal rows are shown and three are
        // stored, two go and one stays.
        std::vector<SongRow> toRemove = shown;
        size_t before = rows.size();
        std::erase_if(rows, [&](const SongRow& row) {
            auto match = std::find(toRemove.begin(), toRemove.end(), row);
            if (match == toRemove.end()) return false;
            toRemove.erase(match);  // each shown row takes one stored row away
            return true;
        });
        // Saved only when at least one row went; a list whose rows another writer already removed
        // is left untouched.
        return rows.size() != before;
    });
}

}  // namespace vellora::client

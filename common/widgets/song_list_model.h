// SongListModel: a list of songs in the six columns "#", "歌名", "歌手",
// "lrc", "url", "pic" as a Qt table model: the search results of
// "超级列表框_点歌台", the SongResultList that search runs fill, and the
// client's history and favourites, whose rows come whole from their files.
//
// clear() and append() are called on search worker threads: they only post
// to the main thread, in the order of the calls, where the rows change and
// are numbered as they are appended (so overlapping runs never give two rows
// the same number). Everything else runs on the main thread. The model must
// outlive the search runs that fill it, as SongSearch requires.
#pragma once

#include <QAbstractTableModel>
#include <optional>
#include <vector>

#include "common/search/song_row.h"
#include "common/search/song_search.h"

namespace vellora::widgets {

class SongListModel : public QAbstractTableModel, public search::SongResultList {
    Q_OBJECT
  public:
    enum Column { kNumber, kTitle, kSinger, kLyrics, kUrl, kPicture, kColumnCount };

    explicit SongListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // SongResultList, from any thread.
    void clear() override;
    void append(std::vector<search::SongRow> rows) override;

    // Main thread.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    std::optional<search::SongRow> row(int index) const;
    // Replaces every row by `rows`, numbers as given: stored lists keep the
    // numbers they were saved with.
    void replaceRows(std::vector<search::SongRow> rows);

    // The widths of the server's lists; the client's singer column is wider.
    static int columnWidth(int column);

  private:
    void clearNow();
    void appendNow(std::vector<search::SongRow> rows);

    std::vector<search::SongRow> rows_;
};

}  // namespace vellora::widgets

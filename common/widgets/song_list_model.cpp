/*
 * Holds song rows behind a Qt table model. Worker threads call clear and append, which only post
 * queued calls to the model's thread; there clearNow resets the rows and appendNow inserts and
 * numbers them. Views read cells through data, which turns the stored GBK text into QString, and
 * column titles through headerData. replaceRows swaps in a whole list with the numbers it already
 * carries, and columnWidth gives a fixed width for each column.
 */
#include "common/widgets/song_list_model.h"

#include <QMetaObject>
#include <string>

#include "common/widgets/gbk_qstring.h"

namespace vellora::widgets {

void SongListModel::clear() {
    QMetaObject::invokeMethod(
        this, [this] { clearNow(); }, Qt::QueuedConnection);
}

void SongListModel::append(std::vector<search::SongRow> rows) {
    // The rows are moved into the lambda, so the worker's vector is consumed and no reference to
    // it outlives the call.
    QMetaObject::invokeMethod(
        this, [this, rows = std::move(rows)]() mutable { appendNow(std::move(rows)); },
        Qt::QueuedConnection);
}

void SongListModel::clearNow() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void SongListModel::appendNow(std::vector<search::SongRow> rows) {
    // An empty batch returns early, because beginInsertRows would otherwise get a last row below
    // the first.
    if (rows.empty()) return;
    // Example: with 5 rows stored and 3 appended, rows 5 to 7 are announced and numbered "6", "7"
    // and "8".
    int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (search::SongRow& song : rows) {
        // Numbers come from the size before push_back, so they continue after whatever is stored,
        // including rows from replaceRows.
        song.number = std::to_string(rows_.size() + 1);
        rows_.push_back(std::move(song));
    }
    endInsertRows();
}

int SongListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent gets 0 rows and 0 columns, which keeps the model flat with no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SongListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SongListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    if (static_cast<size_t>(index.row()) >= rows_.size()) return {};
    const search::SongRow& song = rows_[static_cast<size_t>(index.row())];
    // The array follows the Column enum order, so index.column() picks the matching field.
    const std::string* cells[kColumnCount] = {&song.number, &song.title, &song.singer,
                                              &song.lyrics, &song.url,   &song.picture};
    return fromGbk(*cells[index.column()]);
}

QVariant SongListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kHeaders[kColumnCount] = {"#", "歌名", "歌手", "lrc", "url", "pic"};
    if (section < 0 || section >= kColumnCount) return {};
    return QString::fromUtf8(kHeaders[section]);
}

std::optional<search::SongRow> SongListModel::row(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= rows_.size()) return std::nullopt;
    return rows_[static_cast<size_t>(index)];
}

void SongListModel::replaceRows(std::vector<search::SongRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int SongListModel::columnWidth(int column) {
    static constexpr int kWidths[kColumnCount] = {30, 300, 180, 0, 0, 0};
    // A column outside the enum gets 0, which makeReportList treats as hidden.
    return column >= 0 && column < kColumnCount ? kWidths[column] : 0;
}

}  // namespace vellora::widgets

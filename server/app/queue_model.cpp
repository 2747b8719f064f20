/*
 * Turns the queue's changes into Qt model notifications. The feed's wake, called off the main
 * thread, posts takeChanges() to this object. takeChanges() drains the feed and applies each
 * change between the matching begin/end calls, so views always see the row count from before or
 * after a change. All cell text comes from the feed's rows, decoded from GBK.
 */
#include "server/app/queue_model.h"

#include <QMetaObject>

#include "common/widgets/gbk_qstring.h"

namespace vellora::server {

QueueModel::QueueModel(RequestQueue& queue, QObject* parent) : QAbstractTableModel(parent) {
    // The model is the context object, so a posted takeChanges() is dropped if the model is
    // deleted first.
    feed_ = std::make_unique<QueueFeed>(queue, [this] {
        // Posting only queues an event: it never waits for the main thread.
        QMetaObject::invokeMethod(this, &QueueModel::takeChanges, Qt::QueuedConnection);
    });
}

// The feed goes first: no wake is under way once it is gone.
QueueModel::~QueueModel() = default;

int QueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows();
}

int QueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kQueueColumnCount;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    // The row bound guards the indexing into the feed's rows below.
    if (!index.isValid() || index.row() >= rows()) return {};
    if (role == Qt::DisplayRole) {
        return widgets::fromGbk(
            feed_->rows()[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())]);
    }
    if (role == Qt::TextAlignmentRole) {
        // Only the state column is centred; every column is vertically centred.
        int horizontal = index.column() == kColumnState ? Qt::AlignHCenter : Qt::AlignLeft;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    return {};
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kHeaders[kQueueColumnCount] = {"#", "点歌用户", "歌曲名称", "状态",
                                                            "地址"};
    if (section < 0 || section >= kQueueColumnCount) return {};
    return QString::fromUtf8(kHeaders[section]);
}

int QueueModel::columnWidth(int column) {
    // Width 0 for the address column, the last entry.
    static constexpr int kWidths[kQueueColumnCount] = {30, 80, 200, 80, 0};
    return column >= 0 && column < kQueueColumnCount ? kWidths[column] : 0;
}

void QueueModel::takeChanges() {
    std::vector<QueueChange> changes = feed_->takeChanges();
    // A run of appended rows (a burst of requests) is one insertion for the
    // views: they lay out once, not once a row.
    for (size_t i = 0; i < changes.size();) {
        size_t end = i;
        while (end < changes.size() && changes[end].kind == QueueChange::Kind::RowAppended) ++end;
        if (end > i) {
            // The row range is computed before any append is applied, so it names the new rows at
            // the table's end.
            beginInsertRows({}, rows(), rows() + static_cast<int>(end - i) - 1);
            for (; i < end; ++i) (void)feed_->apply(changes[i]);
            endInsertRows();
        } else {
            apply(changes[i++]);
        }
    }
}

void QueueModel::apply(const QueueChange& change) {
    // A change the feed says does not apply is dropped without signalling views.
    if (!feed_->applies(change)) return;
    switch (change.kind) {
        case QueueChange::Kind::RowAppended:
            beginInsertRows({}, rows(), rows());
            (void)feed_->apply(change);
            endInsertRows();
            break;
        case QueueChange::Kind::RowRemoved:
            beginRemoveRows({}, change.row, change.row);
            (void)feed_->apply(change);
            endRemoveRows();
            break;
        case QueueChange::Kind::AllRemoved:
            // Clearing every row is announced as a reset rather than a removal range.
            beginResetModel();
            (void)feed_->apply(change);
            endResetModel();
            break;
        case QueueChange::Kind::CellChanged:
            (void)feed_->apply(change);
            // A cell change is announced for that one cell only.
            emit dataChanged(index(change.row, change.column), index(change.row, change.column));
            break;
    }
}

}  // namespace vellora::server

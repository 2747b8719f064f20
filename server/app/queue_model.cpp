#include "server/app/queue_model.h"

#include <QMetaObject>
#include <mutex>

#include "server/app/gbk_qstring.h"

namespace vellora::server {

// What the queue's listener holds: the model while it lives.
struct QueueModel::Relay {
    std::mutex mutex;  // guards model
    QueueModel* model = nullptr;
};

QueueModel::QueueModel(RequestQueue& queue, QObject* parent)
    : QAbstractTableModel(parent), relay_(std::make_shared<Relay>()) {
    relay_->model = this;
    std::vector<QueueRow> rows =
        queue.snapshotAndSubscribe([relay = relay_](const QueueChange& change) {
            // Posting only queues an event: it never waits for the main thread.
            std::lock_guard lock(relay->mutex);
            if (!relay->model) return;
            QueueModel* model = relay->model;
            QMetaObject::invokeMethod(
                model, [model, change] { model->apply(change); }, Qt::QueuedConnection);
        });
    rows_.assign(rows.begin(), rows.end());
}

QueueModel::~QueueModel() {
    std::lock_guard lock(relay_->mutex);
    relay_->model = nullptr;
}

int QueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int QueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kQueueColumnCount;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= rows_.size()) return {};
    if (role == Qt::DisplayRole) {
        return fromGbk(
            rows_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())]);
    }
    if (role == Qt::TextAlignmentRole) {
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
    static constexpr int kWidths[kQueueColumnCount] = {30, 80, 200, 80, 0};
    return column >= 0 && column < kQueueColumnCount ? kWidths[column] : 0;
}

void QueueModel::apply(const QueueChange& change) {
    auto row = static_cast<size_t>(change.row);
    switch (change.kind) {
        case QueueChange::Kind::RowAppended:
            beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows_.size()));
            rows_.push_back(change.cells);
            endInsertRows();
            break;
        case QueueChange::Kind::RowRemoved:
            if (row >= rows_.size()) break;
            beginRemoveRows({}, change.row, change.row);
            rows_.erase(rows_.begin() + change.row);
            endRemoveRows();
            break;
        case QueueChange::Kind::AllRemoved:
            beginResetModel();
            rows_.clear();
            endResetModel();
            break;
        case QueueChange::Kind::CellChanged:
            if (row >= rows_.size()) break;
            rows_[row][static_cast<size_t>(change.column)] =
                change.cells[static_cast<size_t>(change.column)];
            emit dataChanged(index(change.row, change.column), index(change.row, change.column));
            break;
    }
}

}  // namespace vellora::server

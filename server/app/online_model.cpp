#include "server/app/online_model.h"

#include <QMetaObject>
#include <algorithm>
#include <mutex>

namespace vellora::server {

struct OnlineModel::Relay {
    std::mutex mutex;  // guards model
    OnlineModel* model = nullptr;
};

OnlineModel::OnlineModel(RequestIntake& intake, QObject* parent)
    : QAbstractTableModel(parent), relay_(std::make_shared<Relay>()) {
    relay_->model = this;
    intake.setConnectionListener(
        [relay = relay_](messaging::ClientId id, bool isConnected, std::string_view address) {
            std::lock_guard lock(relay->mutex);
            OnlineModel* model = relay->model;
            if (!model) return;
            if (isConnected) {
                QString text =
                    QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()));
                QDateTime since = QDateTime::currentDateTime();
                QMetaObject::invokeMethod(
                    model, [model, id, text, since] { model->connected(id, text, since); },
                    Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(
                    model, [model, id] { model->disconnected(id); }, Qt::QueuedConnection);
            }
        });
}

OnlineModel::~OnlineModel() {
    std::lock_guard lock(relay_->mutex);
    relay_->model = nullptr;
}

void OnlineModel::connected(messaging::ClientId id, const QString& address,
                            const QDateTime& since) {
    int row = static_cast<int>(clients_.size());
    beginInsertRows({}, row, row);
    clients_.push_back({id, address, since});
    endInsertRows();
}

void OnlineModel::disconnected(messaging::ClientId id) {
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [id](const Client& c) { return c.id == id; });
    if (it == clients_.end()) return;
    int row = static_cast<int>(it - clients_.begin());
    beginRemoveRows({}, row, row);
    clients_.erase(it);
    endRemoveRows();
}

int OnlineModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(clients_.size());
}

int OnlineModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant OnlineModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() ||
        static_cast<size_t>(index.row()) >= clients_.size()) {
        return {};
    }
    const Client& client = clients_[static_cast<size_t>(index.row())];
    switch (index.column()) {
        case kClient:
            return QString::number(client.id);
        case kAddress:
            return client.address;
        case kSince:
            return client.since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        default:
            return {};
    }
}

QVariant OnlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kHeaders[kColumnCount] = {"客户端", "地址", "连接时间"};
    if (section < 0 || section >= kColumnCount) return {};
    return QString::fromUtf8(kHeaders[section]);
}

int OnlineModel::columnWidth(int column) {
    static constexpr int kWidths[kColumnCount] = {80, 200, 160};
    return column >= 0 && column < kColumnCount ? kWidths[column] : 0;
}

}  // namespace vellora::server

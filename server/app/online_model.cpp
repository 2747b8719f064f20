/*
 * Serves a live table for Qt views: connected clients first, then web guests. The intake's
 * listener runs on other threads and only posts connected() or disconnected() to the model's
 * thread, through a shared Relay. Row changes therefore happen only on the model's thread, each
 * wrapped in the begin/end calls views need. In data(), a row below clients_.size() is a client
 * and any later row is a guest.
 */
#include "server/app/online_model.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <mutex>

namespace vellora::server {

// The listener holds its own shared_ptr to the relay, so the relay outlives the model. Nulling
// model under the mutex means a listener call either finishes posting first or finds null.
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
                // The model is the context object, so the lambda runs on the model's thread, and
                // Qt drops it if the model is deleted first.
                QMetaObject::invokeMethod(
                    model, [model, id, text, since] { model->connected(id, text, since); },
                    Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(
                    model, [model, id] { model->disconnected(id); }, Qt::QueuedConnection);
            }
        });
}

// Locking waits for any listener call under way, so no post naming this model can start after this
// line.
OnlineModel::~OnlineModel() {
    std::lock_guard lock(relay_->mutex);
    relay_->model = nullptr;
}

void OnlineModel::connected(messaging::ClientId id, const QString& address,
                            const QDateTime& since) {
    // With 2 clients and 3 guests, the new client becomes row 2 and the guests move to rows 3 to
    // 5.
    int row = static_cast<int>(clients_.size());  // before the web guests
    beginInsertRows({}, row, row);
    clients_.push_back({id, address, since});
    endInsertRows();
}

void OnlineModel::disconnected(messaging::ClientId id) {
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [id](const Client& c) { return c.id == id; });
    // An unknown or already removed id changes nothing, so a repeated disconnect is harmless.
    if (it == clients_.end()) return;
    int row = static_cast<int>(it - clients_.begin());
    beginRemoveRows({}, row, row);
    clients_.erase(it);
    endRemoveRows();
}

void OnlineModel::showWebGuests(std::vector<web::EventHub::Viewer> viewers) {
    auto same = [](const web::EventHub::Viewer& a, const web::EventHub::Viewer& b) {
        return a.peer == b.peer && a.since == b.since;
    };
    // The four-iterator form also compares lengths, so an unchanged list emits no signal. Any
    // difference replaces every guest row.
    if (std::equal(viewers.begin(), viewers.end(), webGuests_.begin(), webGuests_.end(), same)) {
        return;
    }
    // With 2 clients, 3 old guests and 4 new ones, rows 2 to 4 are removed and then rows 2 to 5
    // inserted.
    int first = static_cast<int>(clients_.size());
    // Empty lists are skipped, since zero rows would give a last row of first minus one.
    if (!webGuests_.empty()) {
        beginRemoveRows({}, first, first + static_cast<int>(webGuests_.size()) - 1);
        webGuests_.clear();
        endRemoveRows();
    }
    if (!viewers.empty()) {
        beginInsertRows({}, first, first + static_cast<int>(viewers.size()) - 1);
        webGuests_ = std::move(viewers);
        endInsertRows();
    }
}

int OnlineModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(clients_.size() + webGuests_.size());
}

int OnlineModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant OnlineModel::data(const QModelIndex& index, int role) const {
    // The bound keeps the indexing below inside clients_ plus webGuests_.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    auto row = static_cast<size_t>(index.row());
    if (row >= clients_.size()) {
        const web::EventHub::Viewer& guest = webGuests_[row - clients_.size()];
        switch (index.column()) {
            case kClient:
                return QStringLiteral("网页");
            case kAddress:
                return QString::fromStdString(guest.peer);
            case kSince:
                // The guest's time point is truncated to whole seconds, then formatted like a
                // client's time.
                return QDateTime::fromSecsSinceEpoch(
                           std::chrono::duration_cast<std::chrono::seconds>(
                               guest.since.time_since_epoch())
                               .count())
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            default:
                return {};
        }
    }
    const Client& client = clients_[row];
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
    static constexpr int kWidths[kColumnCount] = {60, 170, 150};
    // Any column outside the table, kColumnCount included, gets width 0.
    return column >= 0 && column < kColumnCount ? kWidths[column] : 0;
}

}  // namespace vellora::server

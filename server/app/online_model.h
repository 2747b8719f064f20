// OnlineModel: the page "在线": the clients connected now, with their id,
// address and the time they connected, kept live, and after them the web
// guests whose page is open (their id reads "网页").
//
// The intake's connection listener runs on the transport's threads: it only
// posts to the main thread, where the rows change. Events of one client
// arrive in order (Connected before Disconnected), so a row is never left
// behind. The model may die before the intake: the listener then posts
// nothing (a shared relay, cut in the destructor).
//
// Main thread, except the listener, which only posts.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <memory>
#include <vector>

#include "server/core/request_intake.h"
#include "web/event_hub.h"

namespace vellora::server {

class OnlineModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { kClient, kAddress, kSince, kColumnCount };

    // Call before the transport starts.
    explicit OnlineModel(RequestIntake& intake, QObject* parent = nullptr);
    ~OnlineModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    static int columnWidth(int column);

    // The web pages open now; the rows change only when the list does.
    void showWebGuests(std::vector<web::EventHub::Viewer> viewers);

  private:
    struct Relay;
    struct Client {
        messaging::ClientId id;
        QString address;
        QDateTime since;
    };
    void connected(messaging::ClientId id, const QString& address, const QDateTime& since);
    void disconnected(messaging::ClientId id);

    std::vector<Client> clients_;
    std::vector<web::EventHub::Viewer> webGuests_;
    std::shared_ptr<Relay> relay_;
};

}  // namespace vellora::server

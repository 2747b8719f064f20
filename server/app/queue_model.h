// QueueModel: the request queue as a Qt table model, for "超级列表框1".
//
// The model keeps a mirror of the queue's rows on the main thread. It starts
// from the rows as they stand and then applies every change of the queue in
// order (RequestQueue::snapshotAndSubscribe), so no row is lost or doubled.
// The queue's listener runs on whichever thread changed the queue (the
// transport's threads for requests), under the queue's lock: it only posts
// the change to the main thread, where the mirror and the view are updated.
//
// Main thread, except the listener, which only posts. The model may die
// before the queue: the listener then posts nothing (a small shared relay,
// guarded by its own mutex, is cut in the destructor).
#pragma once

#include <QAbstractTableModel>
#include <deque>
#include <memory>

#include "server/core/request_queue.h"

namespace vellora::server {

class QueueModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit QueueModel(RequestQueue& queue, QObject* parent = nullptr);
    ~QueueModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The column widths of the list, in pixels (the address column is hidden).
    static int columnWidth(int column);

  private:
    struct Relay;
    void apply(const QueueChange& change);

    std::deque<QueueRow> rows_;
    std::shared_ptr<Relay> relay_;
};

}  // namespace vellora::server

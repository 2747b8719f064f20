// QueueModel: the request queue as a Qt table model, for "超级列表框1".
//
// The model adapts a QueueFeed, which keeps the queue's rows on the main
// thread and hands it the queue's changes from the threads that make them
// (the transport's, for requests). The feed's wake posts one event to the
// main thread per burst of changes; there the model takes them all and
// announces each to its views, a run of appended rows as one insertion.
//
// Main thread, except the feed's wake, which only posts. The model may die
// before the queue: the feed then stops waking, and an event already posted
// dies with the model.
#pragma once

#include <QAbstractTableModel>
#include <memory>

#include "server/core/queue_feed.h"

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
    // Applies every change the feed holds.
    void takeChanges();
    void apply(const QueueChange& change);
    int rows() const { return static_cast<int>(feed_->rows().size()); }

    std::unique_ptr<QueueFeed> feed_;
};

}  // namespace vellora::server

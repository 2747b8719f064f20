// QueuePage: the page "已点歌曲": the request queue in the list
// "超级列表框1" and its popup menu "操作" ("删除选中", "删除全部", "切歌").
//
// Main thread. The menu's commands go to the RequestQueue, which is shared
// with the transport's threads and safe for that.
#pragma once

#include <QMenu>
#include <QObject>
#include <QTreeView>

#include "server/app/queue_model.h"
#include "server/core/request_queue.h"

namespace vellora::server {

class QueuePage : public QObject {
    Q_OBJECT
  public:
    // A popup menu opens this far right of and below the mouse.
    static constexpr int kPopupOffset = 3;

    // Fills `page`, a page of the tab control.
    QueuePage(QWidget* page, RequestQueue& queue);

    QTreeView* list() const { return list_; }
    QMenu* menu() const { return menu_; }
    // The index of the first selected row of the list, or -1.
    int selectedRow() const;

    void deleteSelected();
    void deleteAll();
    void skip();

  private:
    RequestQueue& queue_;
    QueueModel* model_;
    QTreeView* list_;
    QMenu* menu_;
};

}  // namespace vellora::server

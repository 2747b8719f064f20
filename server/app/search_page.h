// SearchPage: the page "点歌台": the source combo box "组合框1", the song
// edit box "编辑框_歌曲", the buttons "搜索" and "更多" and the result list
// "超级列表框_点歌台". A double-click on a result queues it, with the
// operator ("本机") as requester.
//
// Main thread.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTreeView>

#include "server/app/song_list_model.h"
#include "server/core/request_queue.h"

namespace vellora::server {

class SearchPage : public QObject {
    Q_OBJECT
  public:
    // Fills `page`, a page of the tab control.
    SearchPage(QWidget* page, RequestQueue& queue);

    SongListModel& results() { return *results_; }
    QTreeView* list() const { return list_; }
    QPushButton* searchButton() const { return search_; }
    QPushButton* moreButton() const { return more_; }

    // Queues the selected result, if one is selected.
    void queueSelected();

  private:
    RequestQueue& queue_;
    SongListModel* results_;
    QComboBox* source_;
    QLineEdit* song_;
    QPushButton* search_;
    QPushButton* more_;
    QTreeView* list_;
};

}  // namespace vellora::server

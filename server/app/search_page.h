// SearchPage: the page "点歌台": the source combo box "组合框1", the song
// edit box "编辑框_歌曲", the buttons "搜索" and "更多" and the result list
// "超级列表框_点歌台". A double-click on a result queues it, with the
// operator ("本机") as requester. The list shows the results' covers
// (ResultCovers).
//
// "搜索" and "更多" search through the shared SearchRunner, always (the
// operator's window needs no connection); the page turns the runner's
// reports into notices for the operator.
//
// Main thread. The runner's destructor waits for the runs under way.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTreeView>
#include <string>

#include "common/widgets/search_runner.h"
#include "common/widgets/song_list_model.h"
#include "server/core/request_queue.h"

namespace vellora::server {

class SearchPage : public QObject {
    Q_OBJECT
  public:
    // Fills `page`, a page of the tab control. `serviceHost` is the search
    // service's HOST[:PORT]; empty when there is none.
    SearchPage(QWidget* page, RequestQueue& queue, const std::string& serviceHost = {});

    void setServiceHost(const std::string& serviceHost) { search_->setServiceHost(serviceHost); }
    // The page number of the next run (0 before any click).
    int searchPage() const { return search_->searchPage(); }

    widgets::SongListModel& results() { return *results_; }
    QTreeView* list() const { return list_; }
    QPushButton* searchButton() const { return searchButton_; }
    QPushButton* moreButton() const { return moreButton_; }

    // Queues the selected result, if one is selected.
    void queueSelected();

  signals:
    // What the operator should know of a run (no service, no answer).
    void notice(const QString& text);
    // A run has ended; `songs` rows came.
    void searchEnded(int page, int songs);

  private:
    RequestQueue& queue_;
    widgets::SongListModel* results_;
    QPushButton* searchButton_;
    QPushButton* moreButton_;
    QTreeView* list_;
    widgets::SearchRunner* search_;
};

}  // namespace vellora::server

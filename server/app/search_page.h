// SearchPage: the page "点歌台": the source combo box "组合框1", the song
// edit box "编辑框_歌曲", the buttons "搜索" and "更多" and the result list
// "超级列表框_点歌台". A double-click on a result queues it, with the
// operator ("本机") as requester.
//
// "搜索" sets the page counter to 1 and "更多" adds 1 to it; each click then
// starts a search run on a thread of the page's pool with the counter's
// value, the source and the song name read on the click, so overlapping runs
// each fetch the page they were started for. Runs report to a
// SearchDelivery, whose wake posts to the main thread; there the page
// delivers the reports, in order, to the list, the buttons and its signals.
//
// Main thread, except the runs, which touch only the SongSearch and the
// delivery. The destructor waits for the runs under way (each is bounded by
// the web request's time-outs).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QThreadPool>
#include <QTreeView>
#include <memory>
#include <string>

#include "common/search/search_delivery.h"
#include "common/search/song_search.h"
#include "common/widgets/song_list_model.h"
#include "server/core/request_queue.h"

namespace vellora::server {

class SearchPage : public QObject {
    Q_OBJECT
  public:
    // Fills `page`, a page of the tab control. `serviceHost` is the search
    // service's HOST[:PORT]; empty when there is none.
    SearchPage(QWidget* page, RequestQueue& queue, const std::string& serviceHost = {});
    ~SearchPage() override;

    void setServiceHost(const std::string& serviceHost);
    // The page number of the next run (0 before any click).
    int searchPage() const { return searchPage_; }

    widgets::SongListModel& results() { return *results_; }
    QTreeView* list() const { return list_; }
    QPushButton* searchButton() const { return search_; }
    QPushButton* moreButton() const { return more_; }

    // Queues the selected result, if one is selected.
    void queueSelected();
    // The clicks of "搜索" and "更多".
    void searchFirstPage();
    void searchNextPage();

  signals:
    // What the operator should know of a run (no service, no answer).
    void notice(const QString& text);
    // A run has ended; `songs` rows came.
    void searchEnded(int page, int songs);

  private:
    class View;
    void startSearch();

    RequestQueue& queue_;
    widgets::SongListModel* results_;
    QComboBox* source_;
    QLineEdit* song_;
    QPushButton* search_;
    QPushButton* more_;
    QTreeView* list_;
    std::unique_ptr<View> view_;
    std::unique_ptr<search::SearchDelivery> delivery_;
    std::unique_ptr<search::SongSearch> searchService_;
    int searchPage_ = 0;
    QThreadPool runs_;  // last member: destroyed, and so waited for, first
};

}  // namespace vellora::server

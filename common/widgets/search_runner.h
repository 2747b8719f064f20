// SearchRunner: a window's search row turned into search runs. It reads the
// source combo box "组合框1" and the song edit box "编辑框_歌曲" on each
// click, keeps the page counter and runs SongSearch on a thread of its own
// pool. Both windows search through it.
//
// searchFirstPage() sets the page counter to 1 and searchNextPage() adds 1
// to it; each then starts a run with the counter's value, the source and the
// song name read at that moment, so overlapping runs each fetch the page
// they were started for. The window decides when a click searches (the
// client's "搜索" only while connected) and connects the buttons itself.
//
// Runs report to a SearchDelivery, whose wake posts to the main thread;
// there the runner delivers the reports, in order, to the result model, the
// buttons "搜索" and "更多" and its signals.
//
// Main thread, except the runs, which touch only the SongSearch and the
// delivery. The destructor waits for the runs under way (each is bounded by
// the web request's time-outs) and touches neither the model nor the
// controls; they must live as long as the runner can deliver, i.e. while it
// lives and the event loop runs.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QThreadPool>
#include <memory>
#include <string>

#include "common/search/search_delivery.h"
#include "common/search/song_search.h"
#include "common/widgets/song_list_model.h"

namespace vellora::widgets {

class SearchRunner : public QObject {
    Q_OBJECT
  public:
    // The search row's controls.
    struct Controls {
        QComboBox* source;
        QLineEdit* song;
        QPushButton* search;
        QPushButton* more;
    };

    // `serviceHost` is the search service's HOST[:PORT]; empty when there is none.
    SearchRunner(Controls controls, SongListModel& results, const std::string& serviceHost,
                 QObject* parent);
    ~SearchRunner() override;

    // Waits for the runs under way, then searches `serviceHost` from now on.
    void setServiceHost(const std::string& serviceHost);
    // The page number of the next run (0 before any click).
    int searchPage() const { return searchPage_; }

    // The clicks of "搜索" and "更多".
    void searchFirstPage();
    void searchNextPage();

  signals:
    // A click found no search service to ask.
    void noService();
    // A run got no answer from `host`.
    void noAnswer(const QString& host);
    // A run has ended; `songs` rows came.
    void searchEnded(int page, int songs);

  private:
    class View;
    void startSearch();

    Controls controls_;
    SongListModel& results_;
    std::unique_ptr<View> view_;
    std::unique_ptr<search::SearchDelivery> delivery_;
    std::unique_ptr<search::SongSearch> service_;
    int searchPage_ = 0;
    QThreadPool runs_;  // last member: destroyed, and so waited for, first
};

}  // namespace vellora::widgets

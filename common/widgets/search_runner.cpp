#include "common/widgets/search_runner.h"

#include <QMetaObject>

#include "common/widgets/gbk_qstring.h"

namespace vellora::widgets {

// The buttons' state as the runs set it, posted to the main thread.
class SearchRunner::Buttons : public search::SearchButtons {
  public:
    Buttons(QPushButton* search, QPushButton* more) : search_(search), more_(more) {}
    void setSearchEnabled(bool enabled) override { post(search_, enabled); }
    void setMoreEnabled(bool enabled) override { post(more_, enabled); }

  private:
    static void post(QPushButton* button, bool enabled) {
        QMetaObject::invokeMethod(
            button, [button, enabled] { button->setEnabled(enabled); }, Qt::QueuedConnection);
    }
    QPushButton* search_;
    QPushButton* more_;
};

SearchRunner::SearchRunner(Controls controls, SongListModel& results,
                           const std::string& serviceHost, QObject* parent)
    : QObject(parent),
      controls_(controls),
      results_(results),
      buttons_(std::make_unique<Buttons>(controls.search, controls.more)) {
    // Every click runs beside the ones under way, up to this many at once.
    runs_.setMaxThreadCount(8);
    setServiceHost(serviceHost);
}

SearchRunner::~SearchRunner() {
    runs_.waitForDone();
}

void SearchRunner::setServiceHost(const std::string& serviceHost) {
    runs_.waitForDone();
    service_.reset();
    if (!serviceHost.empty()) {
        service_ = std::make_unique<search::SongSearch>(serviceHost, results_, *buttons_);
    }
}

void SearchRunner::searchFirstPage() {
    searchPage_ = 1;
    startSearch();
}

void SearchRunner::searchNextPage() {
    ++searchPage_;
    startSearch();
}

void SearchRunner::startSearch() {
    if (!service_) {
        emit noService();
        return;
    }
    search::SearchInput input{.sourceText = toGbk(controls_.source->currentText()),
                              .songName = toGbk(controls_.song->text()),
                              .page = searchPage_};
    const search::SongSearch* service = service_.get();
    runs_.start([this, service, input] {
        search::SearchOutcome outcome = service->run(input);
        QString host = QString::fromStdString(service->serviceHost());
        QMetaObject::invokeMethod(
            this,
            [this, input, outcome, host] {
                if (!outcome.answered) emit noAnswer(host);
                emit searchEnded(input.page, outcome.songs);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace vellora::widgets

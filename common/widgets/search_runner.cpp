#include "common/widgets/search_runner.h"

#include <QMetaObject>

#include "common/widgets/gbk_qstring.h"

namespace vellora::widgets {

// The runs' reports, on the main thread.
class SearchRunner::View : public search::SearchView {
  public:
    explicit View(SearchRunner& runner) : runner_(runner) {}
    // The model posts these to itself once more: it also serves as a
    // SongResultList of its own, from any thread.
    void clearResults() override { runner_.results_.clear(); }
    void appendResults(std::vector<search::SongRow> rows) override {
        runner_.results_.append(std::move(rows));
    }
    void setSearchEnabled(bool enabled) override { runner_.controls_.search->setEnabled(enabled); }
    void setMoreEnabled(bool enabled) override { runner_.controls_.more->setEnabled(enabled); }
    void searchEnded(const search::SearchInput& input,
                     const search::SearchOutcome& outcome) override {
        if (!outcome.answered && runner_.service_) {
            emit runner_.noAnswer(QString::fromStdString(runner_.service_->serviceHost()));
        }
        emit runner_.searchEnded(input.page, outcome.songs);
    }

  private:
    SearchRunner& runner_;
};

SearchRunner::SearchRunner(Controls controls, SongListModel& results,
                           const std::string& serviceHost, QObject* parent)
    : QObject(parent), controls_(controls), results_(results) {
    view_ = std::make_unique<View>(*this);
    delivery_ = std::make_unique<search::SearchDelivery>([this] {
        // Posting only queues an event: a run never waits for the main thread.
        QMetaObject::invokeMethod(
            this, [this] { delivery_->deliverTo(*view_); }, Qt::QueuedConnection);
    });
    // Every click runs beside the ones under way, up to this many at once.
    runs_.setMaxThreadCount(8);
    setServiceHost(serviceHost);
}

SearchRunner::~SearchRunner() {
    runs_.waitForDone();
    delivery_->close();
}

void SearchRunner::setServiceHost(const std::string& serviceHost) {
    runs_.waitForDone();
    service_.reset();
    if (!serviceHost.empty()) {
        service_ = std::make_unique<search::SongSearch>(serviceHost, *delivery_, *delivery_);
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
    search::SearchDelivery* delivery = delivery_.get();
    runs_.start([service, delivery, input] { delivery->ended(input, service->run(input)); });
}

}  // namespace vellora::widgets

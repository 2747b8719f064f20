#include "server/app/search_page.h"

#include "common/text/system_texts.h"
#include "common/widgets/gbk_qstring.h"
#include "common/widgets/report_list.h"
#include "common/widgets/tab_control.h"

namespace vellora::server {

namespace {

QLabel* makeLabel(QWidget* page, const char* name, const char* text, QRect place) {
    auto* label = new QLabel(QString::fromUtf8(text), page);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(place);
    return label;
}

QPushButton* makeButton(QWidget* page, const char* name, const char* text, QRect place) {
    auto* button = new QPushButton(QString::fromUtf8(text), page);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(place);
    return button;
}

}  // namespace

// The runs' reports, on the main thread.
class SearchPage::View : public search::SearchView {
  public:
    explicit View(SearchPage& page) : page_(page) {}
    // The model posts these to itself once more: it also serves as a
    // SongResultList of its own, from any thread.
    void clearResults() override { page_.results_->clear(); }
    void appendResults(std::vector<search::SongRow> rows) override {
        page_.results_->append(std::move(rows));
    }
    void setSearchEnabled(bool enabled) override { page_.search_->setEnabled(enabled); }
    void setMoreEnabled(bool enabled) override { page_.more_->setEnabled(enabled); }
    void searchEnded(const search::SearchInput& input,
                     const search::SearchOutcome& outcome) override {
        if (!outcome.answered && page_.searchService_) {
            emit page_.notice(
                QStringLiteral("搜索服务 %1 没有回答")
                    .arg(QString::fromStdString(page_.searchService_->serviceHost())));
        }
        emit page_.searchEnded(input.page, outcome.songs);
    }

  private:
    SearchPage& page_;
};

SearchPage::SearchPage(QWidget* page, RequestQueue& queue, const std::string& serviceHost)
    : QObject(page), queue_(queue), results_(new widgets::SongListModel(this)) {
    makeLabel(page, "标签3", "歌源", {8, 27, 32, 24});
    source_ = new QComboBox(page);
    source_->setObjectName(QStringLiteral("组合框1"));
    // The combo box is 20 pixels high in the classic layout; Qt's needs
    // 24 for its text, so it grows downwards and stays clear of the list.
    source_->setGeometry(42, 30, 100, 24);
    source_->addItems({QStringLiteral("QQ平台"), QStringLiteral("网易"), QStringLiteral("酷狗"),
                       QStringLiteral("虾米")});
    source_->setCurrentIndex(0);
    makeLabel(page, "标签1", "歌名：", {154, 27, 32, 24});
    song_ = new QLineEdit(QStringLiteral("抖音热歌"), page);
    song_->setObjectName(QStringLiteral("编辑框_歌曲"));
    song_->setGeometry(193, 29, 152, 24);
    search_ = makeButton(page, "按钮_搜索", "搜索", {353, 25, 80, 32});
    more_ = makeButton(page, "按钮2", "更多", {444, 25, 80, 32});
    list_ = widgets::makeReportList(page, QStringLiteral("超级列表框_点歌台"), results_,
                                    &widgets::SongListModel::columnWidth);
    // Down to the player strip, which covers the bottom of the tab control.
    list_->setGeometry(2, 59, 605, 216);
    connect(list_, &QAbstractItemView::doubleClicked, this, [this] { queueSelected(); });

    view_ = std::make_unique<View>(*this);
    delivery_ = std::make_unique<search::SearchDelivery>([this] {
        // Posting only queues an event: a run never waits for the main thread.
        QMetaObject::invokeMethod(
            this, [this] { delivery_->deliverTo(*view_); }, Qt::QueuedConnection);
    });
    setServiceHost(serviceHost);
    // Every click runs beside the ones under way, up to this many at once.
    runs_.setMaxThreadCount(8);
    connect(search_, &QPushButton::clicked, this, &SearchPage::searchFirstPage);
    connect(more_, &QPushButton::clicked, this, &SearchPage::searchNextPage);
}

SearchPage::~SearchPage() {
    runs_.waitForDone();
    delivery_->close();
}

void SearchPage::setServiceHost(const std::string& serviceHost) {
    runs_.waitForDone();
    searchService_.reset();
    if (!serviceHost.empty()) {
        searchService_ = std::make_unique<search::SongSearch>(serviceHost, *delivery_, *delivery_);
    }
}

void SearchPage::searchFirstPage() {
    searchPage_ = 1;
    startSearch();
}

void SearchPage::searchNextPage() {
    ++searchPage_;
    startSearch();
}

void SearchPage::startSearch() {
    if (!searchService_) {
        emit notice(
            QStringLiteral("没有搜索服务: 以 --library DIR 或 --search-service HOST[:PORT] 启动"));
        return;
    }
    search::SearchInput input{.sourceText = widgets::toGbk(source_->currentText()),
                              .songName = widgets::toGbk(song_->text()),
                              .page = searchPage_};
    const search::SongSearch* service = searchService_.get();
    search::SearchDelivery* delivery = delivery_.get();
    runs_.start([service, delivery, input] { delivery->ended(input, service->run(input)); });
}

void SearchPage::queueSelected() {
    QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    std::optional<search::SongRow> song = results_->row(selected.front().row());
    if (!song) return;
    RequestQueue::Append outcome =
        queue_.appendRow(text::systemTexts().localRequester, song->title, song->url);
    if (outcome != RequestQueue::Append::Done) {
        emit notice(QStringLiteral("队列已满: 这首歌没有排上"));
    }
}

}  // namespace vellora::server

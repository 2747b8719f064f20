/*
 * Builds the search tab's widgets on `page` and wires them together. The two buttons drive a
 * SearchRunner, which fills the SongListModel `results_`. The list shows that model through
 * ResultCovers, with covers fetched by search::fetchCover. The runner's reports become `notice`
 * texts, and `searchEnded` is passed on unchanged. A double-click on a result reaches
 * queueSelected, which copies the selected row's title and URL into the RequestQueue under the
 * local requester's name.
 */
#include "server/app/search_page.h"

#include "common/text/system_texts.h"
#include "common/widgets/gbk_qstring.h"
#include "common/widgets/named_controls.h"
#include "common/widgets/report_list.h"
#include "common/widgets/tab_control.h"
#include "server/app/result_covers.h"

namespace vellora::server {

using widgets::makeButton;
using widgets::makeLabel;

SearchPage::SearchPage(QWidget* page, RequestQueue& queue, const std::string& serviceHost)
    : QObject(page), queue_(queue), results_(new widgets::SongListModel(this)) {
    makeLabel(page, "标签3", "歌源", {8, 27, 32, 24});
    auto* source = new QComboBox(page);
    source->setObjectName(QStringLiteral("组合框1"));
    // The combo box is 20 pixels high in the classic layout; Qt's needs
    // 24 for its text, so it grows downwards and stays clear of the list.
    source->setGeometry(42, 30, 100, 24);
    source->addItems({QStringLiteral("QQ平台"), QStringLiteral("网易"), QStringLiteral("酷狗"),
                      QStringLiteral("虾米")});
    source->setCurrentIndex(0);
    makeLabel(page, "标签1", "歌名：", {154, 27, 32, 24});
    auto* song = new QLineEdit(QStringLiteral("抖音热歌"), page);
    song->setObjectName(QStringLiteral("编辑框_歌曲"));
    song->setGeometry(193, 29, 152, 24);
    searchButton_ = makeButton(page, "按钮_搜索", "搜索", {353, 25, 80, 32});
    moreButton_ = makeButton(page, "按钮2", "更多", {444, 25, 80, 32});
    // The list shows this wrapper, but queueSelected looks up rows by index in `results_`. So the
    // view's row numbers are used directly as the model's row numbers.
    auto* shown = new ResultCovers(*results_, search::fetchCover, this);
    list_ = widgets::makeReportList(page, QStringLiteral("超级列表框_点歌台"), shown,
                                    &widgets::SongListModel::columnWidth);
    // Down to the player strip, which covers the bottom of the tab control.
    list_->setGeometry(2, 59, 605, 216);
    // The clicked index is ignored: queueSelected uses the current selection.
    connect(list_, &QAbstractItemView::doubleClicked, this, [this] { queueSelected(); });

    // All four controls are handed to the runner, which reads the source and song text from them.
    search_ = new widgets::SearchRunner({source, song, searchButton_, moreButton_}, *results_,
                                        serviceHost, this);
    connect(searchButton_, &QPushButton::clicked, search_, &widgets::SearchRunner::searchFirstPage);
    connect(moreButton_, &QPushButton::clicked, search_, &widgets::SearchRunner::searchNextPage);
    connect(search_, &widgets::SearchRunner::noService, this, [this] {
        emit notice(
            QStringLiteral("没有搜索服务: 以 --library DIR 或 --search-service HOST[:PORT] 启动"));
    });
    connect(search_, &widgets::SearchRunner::noAnswer, this, [this](const QString& host) {
        emit notice(QStringLiteral("搜索服务 %1 没有回答").arg(host));
    });
    // This is a signal-to-signal connection: the page number and row count are forwarded as they
    // come.
    connect(search_, &widgets::SearchRunner::searchEnded, this, &SearchPage::searchEnded);
}

void SearchPage::queueSelected() {
    QModelIndexList selected = list_->selectionModel()->selectedRows();
    // Nothing is selected, so nothing is queued and no notice is sent.
    if (selected.isEmpty()) return;
    // row() can come back empty. In that case the double-click does nothing.
    std::optional<search::SongRow> song = results_->row(selected.front().row());
    if (!song) return;
    // The requester is the operator's fixed text, not a numeric client id as for network requests.
    RequestQueue::Append outcome =
        queue_.appendRow(text::systemTexts().localRequester, song->title, song->url);
    // Any outcome other than Done, whether a row cap or a byte cap, is reported to the operator as
    // a full queue.
    if (outcome != RequestQueue::Append::Done) {
        emit notice(QStringLiteral("队列已满: 这首歌没有排上"));
    }
}

}  // namespace vellora::server

#include "server/app/search_page.h"

#include "common/text/system_texts.h"
#include "server/app/report_list.h"
#include "server/app/tab_control.h"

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

SearchPage::SearchPage(QWidget* page, RequestQueue& queue)
    : QObject(page), queue_(queue), results_(new SongListModel(this)) {
    makeLabel(page, "标签3", "歌源", {8, 27, 32, 24});
    source_ = new QComboBox(page);
    source_->setObjectName(QStringLiteral("组合框1"));
    // The combo box is 20 pixels high on the original platform; Qt's needs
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
    list_ = makeReportList(page, QStringLiteral("超级列表框_点歌台"), results_,
                           &SongListModel::columnWidth);
    // Down to the player strip, which covers the bottom of the tab control.
    list_->setGeometry(2, 59, 605, 216);
    connect(list_, &QAbstractItemView::doubleClicked, this, [this] { queueSelected(); });
}

void SearchPage::queueSelected() {
    QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    std::optional<search::SongRow> song = results_->row(selected.front().row());
    if (!song) return;
    queue_.appendRow(text::systemTexts().localRequester, song->title, song->url);
}

}  // namespace vellora::server

#include "client/app/client_window.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStatusBar>

#include "client/app/client_icon.h"
#include "common/widgets/named_controls.h"
#include "common/widgets/program_icon.h"
#include "common/widgets/report_list.h"

namespace vellora::client {

using widgets::makeButton;
using widgets::makeLabel;

namespace {

// The window's inside is the classic layout's: 641 wide, the banner's width. The
// tab control ends at 371; the status bar goes 3 pixels below it (at 336 in
// the classic layout, it would cover the tab control's last 35 pixels).
constexpr int kClientWidth = 641;
constexpr int kClientHeight = 374;

// The singer column is 200 wide on the client (180 on the server).
constexpr int kSingerWidth = 200;

// The status bar's panes. The classic 55 + 460 + 40 + 100 + 100 do not
// fit into 641: pane 1 takes what the others leave, and the last pane,
// empty in the classic layout, is wide enough for a message to the user.
constexpr int kLabelPaneWidth = 55;
constexpr int kStatePaneWidth = 40;
constexpr int kConnectionPaneWidth = 100;
constexpr int kMessagePaneWidth = 150;

const char* const kPageTitles[3] = {"点歌台", "已点歌曲", "收藏歌曲"};
const char* const kListNames[3] = {"超级列表框_点歌台", "超级列表框_已点歌曲",
                                   "超级列表框_收藏歌曲"};

QLabel* makeBanner(QWidget* parent) {
    QLabel* banner = makeLabel(parent, "标签2", "", {0, 0, kClientWidth, 56});
    banner->setTextFormat(Qt::RichText);
    banner->setText(
        QStringLiteral("<span style='font-size:18pt; font-weight:bold;'>vellora-client</span>"
                       "&nbsp;&nbsp;<span style='font-size:11pt;'>想听的歌，点一下就响起</span>"));
    banner->setContentsMargins(12, 0, 0, 0);
    banner->setAutoFillBackground(true);
    banner->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                       " stop:0 #2e7d4f, stop:1 #7cc47f); }"));
    return banner;
}

QLabel* statusPane(QStatusBar* bar, const char* name, const char* text, int width) {
    auto* pane = new QLabel(QString::fromUtf8(text), bar);
    pane->setObjectName(QString::fromUtf8(name));
    if (width > 0) pane->setFixedWidth(width);
    bar->addWidget(pane, width > 0 ? 0 : 1);
    return pane;
}

int columnWidth(int column) {
    return column == widgets::SongListModel::kSinger ? kSingerWidth
                                                     : widgets::SongListModel::columnWidth(column);
}

int index(ClientWindow::SongList which) {
    return static_cast<int>(which);
}

}  // namespace

ClientWindow::ClientWindow(const std::string& serviceHost, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("ClientWindow"));
    setWindowTitle(QStringLiteral("vellora-client"));
    setWindowIcon(widgets::programIcon(drawClientIcon));

    auto* client = new QWidget(this);
    setCentralWidget(client);
    makeBanner(client);
    // On the banner, as in the classic layout: a transparent label with a hand.
    settings_ = makeLabel(client, "透明标签1", "设置", {592, 3, 40, 24});
    settings_->setAlignment(Qt::AlignCenter);
    settings_->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    settings_->setCursor(Qt::PointingHandCursor);
    settings_->installEventFilter(this);

    makeLabel(client, "标签3", "歌源", {14, 60, 32, 24});
    auto* source = new QComboBox(client);
    source->setObjectName(QStringLiteral("组合框1"));
    // 20 high in the classic layout; Qt's combo box needs 24 for its text, and
    // growing downwards keeps it clear of the tab control at 91.
    source->setGeometry(48, 63, 100, 24);
    source->addItems({QStringLiteral("QQ平台"), QStringLiteral("网易"), QStringLiteral("酷狗"),
                      QStringLiteral("虾米")});
    source->setCurrentIndex(0);
    // 32 wide in the classic layout cuts the full-width colon: widened up to the edit box.
    makeLabel(client, "标签1", "歌名：", {160, 60, 38, 24});
    auto* song = new QLineEdit(client);
    song->setObjectName(QStringLiteral("编辑框_歌曲"));
    song->setGeometry(199, 62, 152, 24);
    QPushButton* searchButton = makeButton(client, "按钮_搜索", "搜索", {359, 58, 80, 32});
    QPushButton* moreButton = makeButton(client, "按钮2", "更多", {450, 58, 80, 32});

    tabs_ = new widgets::TabControl(client);
    tabs_->setObjectName(QStringLiteral("高级选择夹1"));
    tabs_->setGeometry(8, 91, 624, 280);
    for (SongList which : {SongList::Results, SongList::History, SongList::Favourites}) {
        QString title = QString::fromUtf8(kPageTitles[index(which)]);
        QWidget* page = tabs_->addPage(title, title);
        lists_[index(which)] = makeList(page, kListNames[index(which)], which);
    }

    historyMenu_ = makeMenu("已点", SongList::History);
    favouritesMenu_ = makeMenu("收藏", SongList::Favourites);

    search_ = new widgets::SearchRunner({source, song, searchButton, moreButton},
                                        *models_[index(SongList::Results)], serviceHost, this);
    connect(searchButton, &QPushButton::clicked, this, [this] {
        if (serverConnected_) search_->searchFirstPage();
    });
    connect(moreButton, &QPushButton::clicked, search_, &widgets::SearchRunner::searchNextPage);
    connect(search_, &widgets::SearchRunner::noService, this,
            [this] { showMessage(QStringLiteral("没有搜索服务")); });
    connect(search_, &widgets::SearchRunner::noAnswer, this, [this](const QString& host) {
        showMessage(QStringLiteral("搜索服务 %1 没有回答").arg(host));
    });

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("状态条1"));
    bar->setSizeGripEnabled(false);
    setStatusBar(bar);
    statusPane(bar, "当前播放", "当前播放", kLabelPaneWidth);
    nowPlaying_ = statusPane(bar, "正在播放", "还没有人点歌", 0);
    statusPane(bar, "状态", " 状态", kStatePaneWidth);
    connection_ = statusPane(bar, "连接状态", "连接中..", kConnectionPaneWidth);
    message_ = statusPane(bar, "提示", "", kMessagePaneWidth);

    setFixedSize(kClientWidth, kClientHeight + bar->sizeHint().height());
    move(50, 50);
}

QTreeView* ClientWindow::makeList(QWidget* page, const char* name, SongList which) {
    auto* model = new widgets::SongListModel(this);
    models_[index(which)] = model;
    QTreeView* list = widgets::makeReportList(page, QString::fromUtf8(name), model, &columnWidth);
    list->setGeometry(1, 23, 622, 254);
    // One row is "the selected row" that a double-click or a menu item acts on.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt reports a double-click only on a row, which it has just selected.
    connect(list, &QAbstractItemView::doubleClicked, this, [this, which] { activate(which); });
    return list;
}

QMenu* ClientWindow::makeMenu(const char* name, SongList which) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QString::fromUtf8(name));
    if (which == SongList::History) {
        menu->addAction(QStringLiteral("加入收藏"), this, [this] {
            if (std::optional<int> selected = selectedRow(SongList::History)) {
                emit addFavouriteChosen(*selected);
            }
        });
    }
    menu->addAction(QStringLiteral("删除当前"), this, [this, which] {
        if (std::optional<int> selected = selectedRow(which))
            emit removeRowChosen(which, *selected);
    });
    menu->addAction(QStringLiteral("删除全部"), this, [this, which] { confirmRemoveAll(which); });

    QTreeView* list = lists_[index(which)];
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, menu,
            [list, menu](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });
    return menu;
}

QTreeView* ClientWindow::list(SongList which) const {
    return lists_[index(which)];
}

widgets::SongListModel& ClientWindow::model(SongList which) const {
    return *models_[index(which)];
}

std::optional<search::SongRow> ClientWindow::row(SongList which, int at) const {
    return models_[index(which)]->row(at);
}

std::optional<int> ClientWindow::selectedRow(SongList which) const {
    QModelIndexList selected = lists_[index(which)]->selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    return selected.front().row();
}

void ClientWindow::activate(SongList which) {
    if (std::optional<int> selected = selectedRow(which)) emit songActivated(which, *selected);
}

void ClientWindow::confirmRemoveAll(SongList which) {
    if (models_[index(which)]->rowCount() == 0) return;
    // The deletion is saved, so a restart no longer brings the rows back.
    QString what =
        which == SongList::History ? QStringLiteral("已点歌曲") : QStringLiteral("收藏歌曲");
    QMessageBox::StandardButton answer = QMessageBox::question(
        this, QStringLiteral("删除全部"), QStringLiteral("删除全部%1？删除后不能恢复。").arg(what),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) emit removeAllChosen(which);
}

void ClientWindow::askServerAddress() {
    QInputDialog box(this);
    box.setObjectName(QStringLiteral("设置"));
    box.setWindowTitle(QStringLiteral("设置"));
    box.setLabelText(QStringLiteral("请输入服务器地址"));
    box.setTextValue(QString());
    if (box.exec() != QDialog::Accepted) return;
    QString address = box.textValue();
    if (!address.isEmpty()) emit serverAddressEntered(address);
}

bool ClientWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == settings_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        askServerAddress();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void ClientWindow::setServerConnected(bool connected) {
    serverConnected_ = connected;
}

void ClientWindow::setConnectionText(const QString& text) {
    connection_->setText(text);
}

void ClientWindow::setNowPlaying(const QString& title) {
    // The pane is narrower than a long title: the whole of it is in the tooltip.
    nowPlaying_->setText(title);
    nowPlaying_->setToolTip(title);
}

void ClientWindow::showMessage(const QString& text) {
    message_->setText(text);
    message_->setToolTip(text);
}

void ClientWindow::setHistoryRows(std::vector<search::SongRow> rows) {
    models_[index(SongList::History)]->replaceRows(std::move(rows));
}

void ClientWindow::setFavouriteRows(std::vector<search::SongRow> rows) {
    models_[index(SongList::Favourites)]->replaceRows(std::move(rows));
}

}  // namespace vellora::client

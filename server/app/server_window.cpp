#include "server/app/server_window.h"

#include <QCloseEvent>
#include <QTimer>
#include <cstdio>

#include "common/widgets/gbk_qstring.h"
#include "common/widgets/program_icon.h"
#include "common/widgets/report_list.h"
#include "server/app/about_window.h"
#include "server/app/server_icon.h"
#include "server/join_code.h"

namespace vellora::server {

namespace {

// The window's inside: the tab control ends at 379 and keeps a 3-pixel
// margin on the right and below, as on the left; the status bar goes under.
constexpr int kClientWidth = 616;
constexpr int kClientHeight = 382;

QLabel* makeBanner(QWidget* parent) {
    auto* banner = new QLabel(parent);
    banner->setObjectName(QStringLiteral("标签2"));
    // 641 pixels in the classic layout, wider than the window: cut to its width.
    banner->setGeometry(0, 0, kClientWidth, 56);
    banner->setTextFormat(Qt::RichText);
    banner->setText(QStringLiteral(
        "<span style='font-size:18pt; font-weight:bold;'>vellora-server</span>"
        "&nbsp;&nbsp;<span style='font-size:11pt;'>点一首歌，整个屋子一起听</span>"));
    banner->setContentsMargins(12, 0, 0, 0);
    banner->setAutoFillBackground(true);
    banner->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                       " stop:0 #1d4e89, stop:1 #3fa7d6); }"));
    return banner;
}

QLabel* statusPart(QStatusBar* bar, const char* name, const char* text, int width) {
    auto* part = new QLabel(QString::fromUtf8(text), bar);
    part->setObjectName(QString::fromUtf8(name));
    if (width > 0) part->setFixedWidth(width);
    bar->addWidget(part, width > 0 ? 0 : 1);
    return part;
}

}  // namespace

ServerWindow::ServerWindow(JukeboxServer& server, QWidget* parent)
    : QMainWindow(parent),
      server_(server),
      tray_(new ServerTray(this)),
      clock_(new SchedulerClock(server, this)) {
    setObjectName(QStringLiteral("ServerWindow"));
    setWindowTitle(QStringLiteral("vellora-server"));
    setWindowIcon(widgets::programIcon(drawServerIcon));
    clock_->timer().setObjectName(QStringLiteral("时钟1"));
    connect(tray_, &ServerTray::aboutRequested, this, &ServerWindow::openAbout);
    connect(tray_, &ServerTray::quitRequested, this, &ServerWindow::quitRequested);

    auto* client = new QWidget(this);
    setCentralWidget(client);
    QLabel* banner = makeBanner(client);
    // The tray's menu, reachable from the window too: a desktop without a
    // tray has no other way to "关于" and "退出".
    banner->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(banner, &QWidget::customContextMenuRequested, this, [this, banner](const QPoint& at) {
        tray_->menu()->popup(banner->mapToGlobal(at) +
                             QPoint(QueuePage::kPopupOffset, QueuePage::kPopupOffset));
    });

    tabs_ = new widgets::TabControl(client);
    tabs_->setObjectName(QStringLiteral("高级选择夹1"));
    tabs_->setGeometry(3, 59, 610, 320);
    QWidget* queuePage = tabs_->addPage(QStringLiteral("已点歌曲"), QStringLiteral("已点歌曲"));
    QWidget* searchPage = tabs_->addPage(QStringLiteral("点歌台"), QStringLiteral("点歌台"));
    QWidget* onlinePage = tabs_->addPage(QStringLiteral("在线"), QStringLiteral("在线"));
    queuePage_ = new QueuePage(queuePage, server.queue());
    searchPage_ = new SearchPage(searchPage, server.queue());
    connect(searchPage_, &SearchPage::notice, this, &ServerWindow::showNotice);
    // Ours: the page is empty in the classic layout; it lists the clients and
    // web guests, and tells guests how to join.
    online_ = new OnlineModel(server.intake(), this);
    widgets::makeReportList(onlinePage, QStringLiteral("在线列表"), online_,
                            &OnlineModel::columnWidth)
        ->setGeometry(2, 23, 430, 252);
    join_ = new JoinPanel(onlinePage);
    join_->setGeometry(434, 23, 173, 252);
    auto* webGuests = new QTimer(this);
    connect(webGuests, &QTimer::timeout, this,
            [this] { online_->showWebGuests(server_.guests().viewers()); });
    webGuests->start(1000);

    // 1, 277, 611 x 45 in the classic layout reaches 2 pixels past the tab
    // control's right and bottom edges: kept inside its frame, below the lists.
    strip_ = new PlayerStrip(tabs_);
    strip_->bind(server.player());
    strip_->setGeometry(1, 275, 608, 44);
    strip_->raise();

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("状态条1"));
    bar->setSizeGripEnabled(false);
    setStatusBar(bar);
    statusPart(bar, "当前播放", "当前播放", 55);
    nowPlaying_ = statusPart(bar, "正在播放", "等待中..", 500);
    notice_ = statusPart(bar, "提示", "", 0);

    // A failing audio output holds the song (the player reads Waiting): the
    // operator learns why nothing sounds.
    server.player().setOutputCallback([this](bool failing, const std::string& detail) {
        QString text = QString::fromStdString(MediaPlayerControl::outputReport(failing, detail));
        showNotice(text);
        emit outputReported(text);
    });

    setFixedSize(kClientWidth, kClientHeight + bar->sizeHint().height());
    move(50, 50);
}

ServerWindow::~ServerWindow() {
    // No tick may run on a window that is going away, nor a report reach it.
    clock_->stop();
    server_.player().setOutputCallback({});
}

QWidget* ServerWindow::openAbout() {
    auto* about = new AboutWindow(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
    return about;
}

void ServerWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Hidden once the state change is through; without a tray it stays
        // minimised, in the task bar.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) tray_->hideWindow();
        });
    }
}

void ServerWindow::closeEvent(QCloseEvent* event) {
    // The close box never ends the server: it minimises, and so hides.
    event->ignore();
    setWindowState(windowState() | Qt::WindowMinimized);
}

bool ServerWindow::start(const ServerOptions& options) {
    bool started = server_.start(options);
    if (!started) {
        std::fprintf(stderr, "vellora-server: %s\n", server_.errorText().c_str());
        showNotice(QString::fromStdString(server_.errorText()));
    } else if (!server_.playerError().empty()) {
        std::fprintf(stderr, "vellora-server: playing without sound: %s\n",
                     server_.playerError().c_str());
        showNotice(QStringLiteral("没有声音: ") + QString::fromStdString(server_.playerError()));
    }
    if (started) {
        int port = server_.library().port();
        join_->showAddresses(webPageAddresses(port),
                             server_.operatorKey().empty()
                                 ? std::string()
                                 : operatorPageAddress(port, server_.operatorKey()));
    }
    std::string searchHost = options.searchService;
    if (searchHost.empty() && started && !options.libraryFolder.empty()) {
        searchHost = "127.0.0.1:" + std::to_string(server_.library().port());
    }
    searchPage_->setServiceHost(searchHost);
    clock_->start();
    return started;
}

void ServerWindow::showNowPlaying(std::string_view name) {
    nowPlaying_->setText(widgets::fromGbk(name));
}

void ServerWindow::showNotice(const QString& text) {
    // The part is narrow: the whole text is in its tooltip.
    notice_->setText(text);
    notice_->setToolTip(text);
}

}  // namespace vellora::server

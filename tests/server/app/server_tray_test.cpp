// The window and a real tray: an X server of its own (Xvfb on a free display)
// with a tray host (trayer), on Qt's xcb platform. The close box and
// minimising hide the window behind the icon; a double-click and "显示" bring
// it back; "退出" removes the icon. Skipped where Xvfb or trayer is missing.
#include <QApplication>
#include <QSystemTrayIcon>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/widgets/cjk_font.h"
#include "server/app/now_playing_relay.h"
#include "server/app/server_window.h"
#include "server/jukebox_server.h"
#include "tests/support/child_process.h"

using namespace vellora;
using namespace vellora::server;
using namespace std::chrono_literals;

namespace {

struct NoLog : NowPlayingDisplay {
    void showNowPlaying(std::string_view) override {}
};

const char* const kXvfb = "/usr/bin/Xvfb";
const char* const kTrayer = "/usr/bin/trayer";

}  // namespace

class ServerTrayTest : public QObject {
    Q_OBJECT

  private:
    NoLog noLog_;
    std::unique_ptr<NowPlayingRelay> display_;
    std::unique_ptr<JukeboxServer> server_;
    std::unique_ptr<ServerWindow> window_;

  private slots:
    void init() {
        // The tray host may take a moment to claim the tray.
        QTRY_VERIFY_WITH_TIMEOUT(ServerTray::available(), 10000);
        display_ = std::make_unique<NowPlayingRelay>(noLog_);
        server_ = std::make_unique<JukeboxServer>(*display_);
        window_ = std::make_unique<ServerWindow>(*server_);
        display_->setWindow(window_.get());
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanup() {
        window_->clock().stop();
        server_->stop();
        display_->setWindow(nullptr);
        window_.reset();
        server_.reset();
        display_.reset();
    }

    void closeBoxHidesBehindTheIconAndADoubleClickBringsItBack() {
        ServerTray& tray = window_->tray();
        QVERIFY(!tray.icon().isVisible());  // the icon only while hidden
        QVERIFY(!window_->close());
        QTRY_VERIFY(!window_->isVisible());
        QVERIFY(tray.icon().isVisible());
        emit tray.icon().activated(QSystemTrayIcon::Trigger);  // a single click: nothing
        QCoreApplication::processEvents();
        QVERIFY(!window_->isVisible());
        emit tray.icon().activated(QSystemTrayIcon::DoubleClick);
        QTRY_VERIFY(window_->isVisible());
        QVERIFY(!window_->isMinimized());
        QVERIFY(!tray.icon().isVisible());
    }

    void minimisingHidesAndShowBringsItBack() {
        ServerTray& tray = window_->tray();
        window_->showMinimized();
        QTRY_VERIFY(!window_->isVisible());
        QVERIFY(tray.icon().isVisible());
        tray.menu()->actions()[0]->trigger();  // 显示
        QTRY_VERIFY(window_->isVisible());
        QVERIFY(!tray.icon().isVisible());
    }

    void quitRemovesTheIcon() {
        ServerTray& tray = window_->tray();
        QVERIFY(!window_->close());
        QTRY_VERIFY(tray.icon().isVisible());
        QSignalSpy quit(window_.get(), &ServerWindow::quitRequested);
        tray.menu()->actions()[2]->trigger();  // 退出
        QCOMPARE(quit.count(), 1);
        QVERIFY(!tray.icon().isVisible());
    }
};

int main(int argc, char** argv) {
    if (!std::filesystem::exists(kXvfb) || !std::filesystem::exists(kTrayer)) {
        std::puts("SKIP: Xvfb or trayer is not installed");
        return 0;
    }
    // Xvfb picks a free display and writes its number to the descriptor given.
    testing::ChildProcess x(kXvfb,
                            {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    std::optional<std::string> number = x.readLine(10s);
    if (!number || number->empty()) {
        std::fputs("Xvfb did not start\n", stderr);
        return 1;
    }
    std::string displayName = ":" + *number;
    setenv("DISPLAY", displayName.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    testing::ChildProcess trayHost(kTrayer, {"--edge", "top", "--align", "right", "--widthtype",
                                             "pixel", "--width", "100", "--height", "24"});
    QApplication app(argc, argv);
    widgets::useCjkFont();
    QApplication::setQuitOnLastWindowClosed(false);
    ServerTrayTest test;
    int status = QTest::qExec(&test, argc, argv);
    trayHost.stop(SIGTERM, 5s);
    x.stop(SIGTERM, 5s);
    return status;
}

#include "server_tray_test.moc"

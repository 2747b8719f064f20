// The real ServerWindow on Qt's offscreen platform, over a real JukeboxServer:
// its controls by name, a request from a real client over TCP, the popup
// menu's commands and the double-click on a search result.
#include "server/app/server_window.h"

#include <httplib.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "common/messaging/erpc_client.h"
#include "common/messaging/erpc_server.h"
#include "common/messaging/message_packet.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"
#include "common/widgets/cjk_font.h"
#include "common/widgets/gbk_qstring.h"
#include "server/app/about_window.h"
#include "server/app/now_playing_relay.h"
#include "server/jukebox_server.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/media_server.h"
#include "tests/support/search_reply_pages.h"
#include "tests/support/test_audio.h"

using namespace vellora;
using namespace vellora::server;

namespace {

// Drops every title it is given; these tests read what the window shows instead.
struct NoLog : NowPlayingDisplay {
    void showNowPlaying(std::string_view) override {}
};

// Long enough for a tick (1000 ms) and a connection on a busy machine.
constexpr int kWaitMs = 15000;

// Port 0 for both listeners, so every run binds free ports. "null" output lets a song play through
// mpv without any sound device.
ServerOptions quietOptions() {
    ServerOptions options;
    options.port = 0;
    options.libraryPort = 0;
    options.audioOutput = "null";
    return options;
}

// Title and singer are stored as GBK, as search rows carry them; the url is kept exactly as given.
search::SongRow song(const char* title, const char* singer, std::string url) {
    search::SongRow row;
    row.title = text::utf8ToGbk(title);
    row.singer = text::utf8ToGbk(singer);
    row.url = std::move(url);
    return row;
}

}  // namespace

// Each test function gets a new relay, server and window from init(), and cleanup() tears them
// down afterwards, so no state carries from one test to the next.
class ServerWindowTest : public QObject {
    Q_OBJECT

  private:
    NoLog noLog_;
    std::unique_ptr<NowPlayingRelay> display_;
    std::unique_ptr<JukeboxServer> server_;
    std::unique_ptr<ServerWindow> window_;

    // Looks a control up by object name. The warning names the missing control, because QVERIFY on
    // the result would only report a null pointer.
    QWidget* control(const char* name) {
        auto* widget = window_->findChild<QWidget*>(QString::fromUtf8(name));
        if (!widget) qWarning("no control %s", name);
        return widget;
    }
    QAbstractItemModel* queueModel() { return window_->queuePage().list()->model(); }
    // Reads the title column row by row as the list shows it, that is, after the queue's GBK text
    // has been converted to QString.
    QStringList queuedTitles() {
        QStringList titles;
        for (int row = 0; row < queueModel()->rowCount(); ++row) {
            titles << queueModel()->index(row, kColumnTitle).data().toString();
        }
        return titles;
    }
    // Appends straight to the server's queue with requester "7" and address "u". Callers wait with
    // QTRY_COMPARE for the list to show the new rows.
    void queue(const QStringList& titles) {
        for (const QString& title : titles)
            server_->queue().appendRow("7", widgets::toGbk(title), "u");
    }

  private slots:
    // Creation order: the relay, then the server on top of it, then the window on the server. The
    // relay is pointed at the window only once the window exists.
    void init() {
        display_ = std::make_unique<NowPlayingRelay>(noLog_);
        server_ = std::make_unique<JukeboxServer>(*display_);
        window_ = std::make_unique<ServerWindow>(*server_);
        display_->setWindow(window_.get());
        window_->show();
    }

    // Stops the clock and the server, and unhooks the relay, before anything is freed, so nothing
    // ticks or reports into a destroyed window. Objects are then freed in the reverse order of
    // their creation.
    void cleanup() {
        window_->clock().stop();
        server_->stop();
        display_->setWindow(nullptr);
        window_.reset();
        server_.reset();
        display_.reset();
    }

    // name, the widget its place is measured from ("" the window's inside,
    // else a control), place, text.
    void controlsHaveTheirNamesPlacesAndTexts_data() {
        // The row's data tag is the control's object name; the columns are the reference widget,
        // the expected place and the expected text.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        // The banner is cut to the window's width (641 in the classic layout).
        QTest::newRow("标签2") << "" << QRect(0, 0, 616, 56) << "";
        QTest::newRow("高级选择夹1") << "" << QRect(3, 59, 610, 320) << "";
        QTest::newRow("超级列表框1") << "高级选择夹1" << QRect(2, 23, 605, 252) << "";
        QTest::newRow("标签3") << "高级选择夹1" << QRect(8, 27, 32, 24) << "歌源";
        // 24 high, not 20: Qt's combo box needs it for its text.
        QTest::newRow("组合框1") << "高级选择夹1" << QRect(42, 30, 100, 24) << "QQ平台";
        QTest::newRow("标签1") << "高级选择夹1" << QRect(154, 27, 32, 24) << "歌名：";
        QTest::newRow("编辑框_歌曲") << "高级选择夹1" << QRect(193, 29, 152, 24) << "抖音热歌";
        QTest::newRow("按钮_搜索") << "高级选择夹1" << QRect(353, 25, 80, 32) << "搜索";
        QTest::newRow("按钮2") << "高级选择夹1" << QRect(444, 25, 80, 32) << "更多";
        // Ends where the player strip begins (259 high in the classic layout).
        QTest::newRow("超级列表框_点歌台") << "高级选择夹1" << QRect(2, 59, 605, 216) << "";
        // Inside the tab control's frame (1, 277, 611 x 45 in the classic layout).
        QTest::newRow("播放器") << "高级选择夹1" << QRect(1, 275, 608, 44) << "";
        QTest::newRow("当前播放") << "" << QRect() << "当前播放";
        QTest::newRow("正在播放") << "" << QRect() << "等待中..";
    }

    void controlsHaveTheirNamesPlacesAndTexts() {
        QFETCH(QString, from);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        // The data tag names the control, so each row looks up its own widget.
        QWidget* widget = control(QTest::currentDataTag());
        QVERIFY(widget);
        // The two status labels have a null QRect: only their text is checked.
        if (!place.isNull()) {
            QWidget* origin =
                from.isEmpty() ? window_->centralWidget() : control(from.toUtf8().constData());
            QVERIFY(origin);
            // mapTo measures the control's origin in the reference widget's coordinates, even
            // through nested parents. For example, the list sits at (2, 23) inside the tab
            // control, whatever lies between them.
            QCOMPARE(QRect(widget->mapTo(origin, QPoint(0, 0)), widget->size()), place);
        }
        // A label whose expected text is empty is not compared. A button, edit or combo box is
        // always compared, even against "".
        if (auto* label = qobject_cast<QLabel*>(widget); label && !text.isEmpty()) {
            QCOMPARE(label->text(), text);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            QCOMPARE(edit->text(), text);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QCOMPARE(combo->currentText(), text);
        }
    }

    void windowTabsTimerMenuAndFont() {
        QCOMPARE(window_->windowTitle(), QStringLiteral("vellora-server"));
        QVERIFY(window_->findChild<QStatusBar*>(QStringLiteral("状态条1")));
        auto* timer = window_->findChild<QTimer*>(QStringLiteral("时钟1"));
        QVERIFY(timer);
        // The timer interval stays 0 until start() sets it.
        QCOMPARE(timer->interval(), 0);  // not started: the server has not started
        // A successful start makes the timer active with a 1000 ms interval.
        QVERIFY(window_->start(quietOptions()));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);

        widgets::TabControl& tabs = window_->tabs();
        QStringList pages;
        for (int i = 0; i < tabs.tabBar()->count(); ++i) pages << tabs.tabBar()->tabText(i);
        QCOMPARE(pages, (QStringList{"已点歌曲", "点歌台", "在线"}));

        auto* combo = window_->findChild<QComboBox*>(QStringLiteral("组合框1"));
        QStringList sources;
        for (int i = 0; i < combo->count(); ++i) sources << combo->itemText(i);
        QCOMPARE(sources, (QStringList{"QQ平台", "网易", "酷狗", "虾米"}));

        QStringList items;
        for (QAction* action : window_->queuePage().menu()->actions()) items << action->text();
        QCOMPARE(window_->queuePage().menu()->objectName(), QStringLiteral("操作"));
        QCOMPARE(items, (QStringList{"删除选中", "删除全部", "切歌"}));

        QTreeView* list = window_->queuePage().list();
        QStringList headers;
        QList<int> widths;
        for (int c = 0; c < list->model()->columnCount(); ++c) {
            headers << list->model()->headerData(c, Qt::Horizontal).toString();
            // A hidden column is recorded as width 0, so the hidden address column shows in the
            // list as 0.
            widths << (list->isColumnHidden(c) ? 0 : list->columnWidth(c));
        }
        QCOMPARE(headers, (QStringList{"#", "点歌用户", "歌曲名称", "状态", "地址"}));
        QCOMPARE(widths, (QList<int>{30, 80, 200, 80, 0}));

        // Chinese text needs a font that holds it, or it shows as boxes.
        QString family = QFontInfo(window_->font()).family();
        QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese),
                 qPrintable(family));
    }

    void requestFromAClientIsListedAndStartsPlaying() {
        testing::MediaServer media({{"/song.wav", testing::makeWav(30)}});
        QVERIFY(window_->start(quietOptions()));
        messaging::ERPCClient client;
        // The port was chosen at start from port 0, so it is read back from the server's
        // transport.
        QVERIFY(client.connect(server_->transport().port(), "127.0.0.1",
                               [](const messaging::ClientEvent&) {}));
        // The packet holds, in order: the request command text, the title in GBK, and the media
        // address.
        messaging::MessagePacket request;
        request.append(text::systemTexts().songRequest);
        request.append(text::utf8ToGbk("海阔天空"));
        request.append(media.url("/song.wav"));
        QVERIFY(client.send(request.pack()));
        OnlineModel& online = window_->online();
        // The connected client shows as one online row, with its address.
        QTRY_COMPARE_WITH_TIMEOUT(online.rowCount(), 1, kWaitMs);
        QCOMPARE(online.index(0, OnlineModel::kAddress).data().toString(),
                 QStringLiteral("127.0.0.1"));

        QTRY_COMPARE_WITH_TIMEOUT(queuedTitles(), QStringList{"海阔天空"}, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(queueModel()->index(0, kColumnState).data().toString(),
                                  QStringLiteral("正在播放"), kWaitMs);
        auto* nowPlaying = window_->findChild<QLabel*>(QStringLiteral("正在播放"));
        QCOMPARE(nowPlaying->text(), QStringLiteral("海阔天空"));
        // The media server counts fetches, which proves the player really asked for the file.
        QTRY_VERIFY_WITH_TIMEOUT(media.requests("/song.wav") > 0, kWaitMs);

        // The strip follows the player as mpv reports it.
        PlayerStrip& strip = window_->playerStrip();
        // The seek bar's maximum is 30, matching the 30 passed to makeWav.
        QTRY_COMPARE_WITH_TIMEOUT(strip.seekBar()->maximum(), 30, kWaitMs);
        QVERIFY(strip.seekBar()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(strip.position()->text() != QStringLiteral("00:00"), kWaitMs);
        strip.playPause()->click();
        // Pausing shows in observed() only once the player reports it, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(server_->player().observed().paused, kWaitMs);
        strip.volume()->setValue(40);
        // The volume is read back from the player straight after setValue, with no wait.
        QCOMPARE(server_->player().volume(), 40);
        strip.mute()->click();
        QVERIFY(server_->player().mute());
        QTRY_VERIFY_WITH_TIMEOUT(strip.mute()->isChecked(), kWaitMs);
        strip.stopButton()->click();
        // Stop returns the position label to 00:00 and then disables the seek bar.
        QTRY_COMPARE_WITH_TIMEOUT(strip.position()->text(), QStringLiteral("00:00"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!strip.seekBar()->isEnabled(), kWaitMs);

        client.close();
        // Closing the client removes its online row.
        QTRY_COMPARE_WITH_TIMEOUT(online.rowCount(), 0, kWaitMs);
    }

    // The page "在线" tells guests where the web page is, with its QR code,
    // copies the operator's page, and lists a browser while its page is open.
    void onlinePageShowsHowToJoinAndListsWebGuests() {
        QVERIFY(window_->start(quietOptions()));
        // The web pages are served on the library port, which the address label must name.
        int port = server_->library().port();
        auto* pages = window_->findChild<QLabel*>(QStringLiteral("网页地址"));
        QVERIFY2(pages->text().contains(QStringLiteral(":%1/").arg(port)),
                 qPrintable(pages->text()));
        QVERIFY(!window_->findChild<QLabel*>(QStringLiteral("二维码"))->pixmap().isNull());
        auto* copy = window_->findChild<QPushButton*>(QStringLiteral("管理地址"));
        QVERIFY(!copy->isHidden());
        copy->click();
        QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.startsWith(QStringLiteral("http://")) &&
                     copied.endsWith(QString::fromStdString("#key=" + server_->operatorKey())),
                 qPrintable(copied));

        httplib::Client browser("127.0.0.1", port);
        std::atomic<bool> closing{false};
        // The events stream stays open as long as the callback returns true. Setting closing and
        // then calling browser.stop() ends Get, so join() returns.
        std::thread stream(
            [&] { browser.Get("/api/events", [&](const char*, size_t) { return !closing; }); });
        OnlineModel& online = window_->online();
        // An open events stream counts as a guest: one online row whose client column reads "网页".
        QTRY_COMPARE_WITH_TIMEOUT(online.rowCount(), 1, kWaitMs);
        QCOMPARE(online.index(0, OnlineModel::kClient).data().toString(), QStringLiteral("网页"));
        QCOMPARE(online.index(0, OnlineModel::kAddress).data().toString(),
                 QStringLiteral("127.0.0.1"));
        closing = true;
        browser.stop();
        stream.join();
        QTRY_COMPARE_WITH_TIMEOUT(online.rowCount(), 0, kWaitMs);
    }

    // A port taken: the window says so and runs on; the operator's own
    // requests still queue and are handed to the player.
    void listenFailureShowsInTheStatusBar() {
        messaging::ERPCServer other;
        // This server holds a port first, so the window's start on that same port must fail.
        QVERIFY(other.start(0, [](const messaging::TransportEvent&) {}));
        ServerOptions options = quietOptions();
        options.port = other.port();
        QVERIFY(!window_->start(options));
        auto* notice = window_->findChild<QLabel*>(QStringLiteral("提示"));
        QVERIFY(!notice->text().isEmpty());
        QCOMPARE(notice->text(), QString::fromStdString(server_->errorText()));
        // The clock keeps running after the failure, so rows queued locally still reach the
        // player.
        QVERIFY(window_->clock().timer().isActive());
        queue({"a"});
        QTRY_COMPARE(queuedTitles(), QStringList{"a"});
        // Waits until the player has been handed "u", the address that queue() gives every row.
        QTRY_COMPARE_WITH_TIMEOUT(server_->player().url(), std::string("u"), kWaitMs);
        other.stop();
    }

    // A failing audio output holds the song, and the status bar's third part
    // says why nothing sounds.
    void failingAudioOutputShowsInTheStatusBar() {
        testing::MediaServer media({{"/song.wav", testing::makeWav(30)}});
        ServerOptions options = quietOptions();
        // No machine has this device, with or without a sound card.
        options.audioOutput = "alsa";
        options.audioDevice = "alsa/vellora-no-such-device";
        QSignalSpy reported(window_.get(), &ServerWindow::outputReported);
        QVERIFY(window_->start(options));
        // The song is queued straight after start; the output failure shows only once playback is
        // tried.
        server_->queue().appendRow("7", text::utf8ToGbk("海阔天空"), media.url("/song.wav"));

        auto* notice = window_->findChild<QLabel*>(QStringLiteral("提示"));
        QTRY_VERIFY_WITH_TIMEOUT(notice->text().startsWith(QStringLiteral("audio output failed")),
                                 kWaitMs);
        QCOMPARE(notice->text(), QString::fromStdString(MediaPlayerControl::outputReport(
                                     true, "audio output initialization failed")));
        // outputReported fires once, carrying the same text as the notice.
        QCOMPARE(reported.count(), 1);
        QCOMPARE(reported.front().front().toString(), notice->text());
        // The first two parts keep their roles; the song is held, not dropped.
        QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("当前播放"))->text(),
                 QStringLiteral("当前播放"));
        QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("正在播放"))->text(),
                 QStringLiteral("海阔天空"));
        // The player stays Waiting and the row stays queued, ready to retry.
        QCOMPARE(server_->player().playState(), PlayState::Waiting);
        QCOMPARE(queuedTitles(), QStringList{"海阔天空"});
    }

    // The player's window operations act on the strip, in the tab control's
    // coordinates; each step's result and the strip's place after it.
    void playerWindowOperationsMoveTheStrip() {
        MediaPlayerControl& player = server_->player();
        PlayerStrip& strip = window_->playerStrip();
        // The strip is a child of the tab control, so every place below is in the tab control's
        // coordinates.
        QCOMPARE(strip.parentWidget(), static_cast<QWidget*>(&window_->tabs()));
        struct Step {
            const char* what;
            std::function<int()> call;
            int result;
            QRect place;
        };
        // A getter returns the current value. A setter returns 1 and changes only its own edge:
        // after "left 10" the width is still 608, and after "top 200" the left is still 10.
        const Step steps[] = {
            {"left", [&] { return player.left(); }, 1, {1, 275, 608, 44}},
            {"top", [&] { return player.top(); }, 275, {1, 275, 608, 44}},
            {"width", [&] { return player.width(); }, 608, {1, 275, 608, 44}},
            {"height", [&] { return player.height(); }, 44, {1, 275, 608, 44}},
            {"left 10", [&] { return player.left(10); }, 1, {10, 275, 608, 44}},
            {"top 200", [&] { return player.top(200); }, 1, {10, 200, 608, 44}},
            {"width 300", [&] { return player.width(300); }, 1, {10, 200, 300, 44}},
            {"height 60", [&] { return player.height(60); }, 1, {10, 200, 300, 60}},
            {"move top and width",
             [&] {
                 // std::nullopt keeps left at 10 and height at 60, while top becomes 250 and width
                 // 400.
                 player.move(std::nullopt, 250, 400, std::nullopt);
                 return 0;
             },
             0,
             {10, 250, 400, 60}},
            {"move all",
             [&] {
                 player.move(1, 275, 608, 44);
                 return 0;
             },
             0,
             {1, 275, 608, 44}},
        };
        for (const Step& step : steps) {
            QVERIFY2(step.call() == step.result, step.what);
            QVERIFY2(strip.geometry() == step.place, step.what);
        }

        QVERIFY(player.visible());
        QVERIFY(player.visible(false));  // it showed before
        QVERIFY(strip.isHidden());
        QVERIFY(!player.visible());
        // visible(true) gives false here because the strip was hidden just before.
        QVERIFY(!player.visible(true));
        QVERIFY(strip.isVisible());

        QVERIFY(player.enabled());
        QVERIFY(!player.enabled(false));  // it was not disabled before
        QVERIFY(!strip.isEnabled());
        QVERIFY(!player.enabled());
        QVERIFY(player.enabled(true));  // it was disabled before
        QVERIFY(strip.isEnabled());

        // close() hides the strip, and visible() then agrees.
        player.close();
        QVERIFY(!strip.isVisible());
        QVERIFY(!player.visible());

        // The window goes before the player: the player keeps no hold on it.
        window_->clock().stop();
        display_->setWindow(nullptr);
        window_.reset();
        // With the window gone, a getter gives 0 and a setter gives false.
        QCOMPARE(player.left(), 0);
        QVERIFY(!player.visible(true));
        // A new window, so that cleanup() has one to stop and reset.
        window_ = std::make_unique<ServerWindow>(*server_);  // for cleanup()
    }

    // queued titles, the row playing (-1 none), the row selected (-1 none),
    // the command, the titles left.
    void popupCommands_data() {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("playing");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("left");
        // Rows cover deleting with and without a selection, clearing while a song plays, and
        // skipping with one row, two rows, or nothing playing.
        QTest::newRow("删除选中 without a selection")
            << QStringList{"a", "b"} << -1 << -1 << "删除选中" << QStringList{"a", "b"};
        QTest::newRow("删除选中 of the second row")
            << QStringList{"a", "b", "c"} << -1 << 1 << "删除选中" << QStringList{"a", "c"};
        QTest::newRow("删除全部 while playing")
            << QStringList{"a", "b"} << 0 << -1 << "删除全部" << QStringList{};
        QTest::newRow("切歌 with one row")
            << QStringList{"a"} << 0 << -1 << "切歌" << QStringList{"a"};
        QTest::newRow("切歌 with two rows")
            << QStringList{"a", "b"} << 0 << -1 << "切歌" << QStringList{"b"};
        QTest::newRow("切歌 with nothing playing")
            << QStringList{"a", "b"} << -1 << -1 << "切歌" << QStringList{"a", "b"};
    }

    void popupCommands() {
        QFETCH(QStringList, titles);
        QFETCH(int, playing);
        QFETCH(int, selected);
        QFETCH(QString, command);
        QFETCH(QStringList, left);
        queue(titles);
        // Writing the playing text into the state column marks that row as current without
        // starting any playback.
        if (playing >= 0)
            server_->queue().setCell(playing, kColumnState, text::systemTexts().playing);
        // Waits until the list shows every queued row, so that selection indexes exist.
        QTRY_COMPARE(queuedTitles(), titles);
        QTreeView* list = window_->queuePage().list();
        if (selected >= 0) {
            list->selectionModel()->select(list->model()->index(selected, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QAction* action = nullptr;
        for (QAction* a : window_->queuePage().menu()->actions()) {
            // Finds the menu action by its text; a misspelt command leaves action null and fails
            // the QVERIFY.
            if (a->text() == command) action = a;
        }
        QVERIFY(action);
        action->trigger();
        QTRY_COMPARE(queuedTitles(), left);
        // The server's queue must agree with what the list shows, not just the view.
        QCOMPARE(static_cast<int>(server_->queue().rowCount()), left.size());
    }

    void rightClickOpensTheMenuBesideTheMouse() {
        QTreeView* list = window_->queuePage().list();
        QPoint at(40, 40);
        emit list->customContextMenuRequested(at);
        QMenu* menu = window_->queuePage().menu();
        QTRY_VERIFY(menu->isVisible());
        // The menu opens 3 pixels right of and below the clicked point, in global coordinates.
        QCOMPARE(menu->pos(), list->viewport()->mapToGlobal(at) + QPoint(3, 3));
        menu->close();
    }

    // "更多" before any "搜索" asks for page 1, as does "搜索" twice in quick
    // succession; "更多" then asks for page 2 and appends it, numbered on.
    void searchButtonsAskForTheirPages() {
        // Answers any page with ten rows numbered from page * 10 - 9: page 1 gives rows 1 to 10,
        // page 2 gives rows 11 to 20.
        testing::FakeHttpServer service([](const testing::RecordedRequest& request) {
            int page = testing::pageOf(request);
            return testing::FakeHttpServer::response("200 OK", "",
                                                     testing::searchReplyPage(page * 10 - 9, 10));
        });
        SearchPage& page = window_->searchPage();
        page.setServiceHost(service.hostPort());
        QSignalSpy ended(&page, &SearchPage::searchEnded);

        // No search has run yet, so "更多" asks for page 1.
        page.moreButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kWaitMs);
        page.searchButton()->click();
        // The second click lands before the first run's disabling takes effect, so two runs
        // overlap.
        page.searchButton()->click();  // before the first run could disable it
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, kWaitMs);
        // Two runs that overlap may both clear before both append: one more
        // run alone gives a known list.
        QTRY_VERIFY(page.searchButton()->isEnabled());
        // One more search, run alone, leaves exactly page 1's ten rows as a known starting point.
        page.searchButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 4, kWaitMs);
        QTRY_VERIFY(page.moreButton()->isEnabled());
        page.moreButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 5, kWaitMs);

        std::vector<int> pages;
        for (const testing::RecordedRequest& request : service.requests()) {
            pages.push_back(testing::pageOf(request));
        }
        // Four page-1 requests (one from "更多", three from "搜索") and then the single page 2.
        QCOMPARE(pages, (std::vector<int>{1, 1, 1, 1, 2}));
        QAbstractItemModel* list = page.list()->model();
        // Page 2 appends to page 1's rows, giving 20; the row at index 10 is numbered "11" and
        // titled "歌 11".
        QTRY_COMPARE(list->rowCount(), 20);
        QCOMPARE(list->index(10, 0).data().toString(), QStringLiteral("11"));
        QCOMPARE(list->index(10, 1).data().toString(), QStringLiteral("歌 11"));
        QCOMPARE(list->index(0, 2).data().toString(), QStringLiteral("歌手"));
    }

    void searchWithoutAServiceSaysSo() {
        // An empty host means there is no search service to ask.
        window_->searchPage().setServiceHost({});
        window_->searchPage().searchButton()->click();
        auto* notice = window_->findChild<QLabel*>(QStringLiteral("提示"));
        QVERIFY(notice->text().contains(QStringLiteral("没有搜索服务")));
    }

    // The offscreen platform has no tray: the close box minimises the window
    // and nothing hides it, so it stays where it can be brought back.
    void closeBoxWithoutATrayMinimises() {
        QVERIFY(!ServerTray::available());
        QVERIFY(!window_->close());
        QTRY_VERIFY(window_->isMinimized());
        // The existing wait gives the hiding step time to run; the window must still be visible
        // after it.
        QTest::qWait(50);  // the hiding step runs after the state change
        QVERIFY(window_->isVisible());
        QVERIFY(!window_->tray().icon().isVisible());
    }

    void trayMenuOffersShowAboutAndQuit() {
        ServerTray& tray = window_->tray();
        QCOMPARE(tray.icon().toolTip(), QStringLiteral("vellora-server"));
        QVERIFY(!tray.icon().icon().isNull());
        QCOMPARE(tray.menu()->objectName(), QStringLiteral("托盘"));
        QStringList items;
        for (QAction* action : tray.menu()->actions()) items << action->text();
        QCOMPARE(items, (QStringList{"显示", "关于", "退出"}));

        // Without a tray the same menu opens on the banner.
        QWidget* banner = control("标签2");
        // The banner's context menu opens the tray menu, offset by (3, 3) as the queue menu is:
        // (10, 10) becomes (13, 13).
        emit banner->customContextMenuRequested(QPoint(10, 10));
        QTRY_VERIFY(tray.menu()->isVisible());
        QCOMPARE(tray.menu()->pos(), banner->mapToGlobal(QPoint(13, 13)));
        tray.menu()->close();

        window_->showMinimized();
        // "显示" restores a minimised window, not only a hidden one.
        tray.menu()->actions()[0]->trigger();  // 显示
        QTRY_VERIFY(!window_->isMinimized());
        QVERIFY(window_->isVisible());

        QSignalSpy quit(window_.get(), &ServerWindow::quitRequested);
        tray.menu()->actions()[2]->trigger();  // 退出
        QCOMPARE(quit.count(), 1);
        // "退出" emits quitRequested once and leaves no icon behind.
        QVERIFY(!tray.icon().isVisible());
    }

    void aboutWindowAndItsButtons() {
        // The About window is opened from the tray menu's second item and found as a child of the
        // main window.
        window_->tray().menu()->actions()[1]->trigger();  // 关于
        auto* about = window_->findChild<AboutWindow*>(QStringLiteral("AboutWindow"));
        QVERIFY(about);
        QTRY_VERIFY(about->isVisible());
        QCOMPARE(about->windowTitle(), QStringLiteral("关于服务器"));
        QCOMPARE(about->windowModality(), Qt::ApplicationModal);
        // The About window has a fixed size, and each control's geometry is compared against it.
        QCOMPARE(about->size(), QSize(361, 176));
        struct Expected {
            const char* name;
            QRect place;
            const char* text;
        };
        for (const Expected& e :
             {Expected{"图片框1", {8, 8, 36, 36}, ""},
              Expected{"标签3", {78, 13, 122, 18}, "服务器版本：1.0"},
              Expected{"标签1", {7, 96, 340, 1}, ""},
              Expected{"透明标签2", {8, 104, 208, 32}, "你的满意思就是我最大的信心!"},
              Expected{"按钮1", {280, 16, 64, 24}, "帮助"},
              Expected{"按钮2", {280, 49, 64, 24}, "关闭"},
              Expected{"按钮3", {280, 112, 64, 24}, "捐赠"}}) {
            auto* widget = about->findChild<QWidget*>(QString::fromUtf8(e.name));
            QVERIFY2(widget, e.name);
            QCOMPARE(widget->geometry(), e.place);
            QString text = QString::fromUtf8(e.text);
            if (auto* label = qobject_cast<QLabel*>(widget); label && !text.isEmpty()) {
                QCOMPARE(label->text(), text);
            } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
                QCOMPARE(button->text(), text);
            }
        }
        // The picture frame must hold a pixmap, not just exist.
        QVERIFY(!about->findChild<QLabel*>(QStringLiteral("图片框1"))->pixmap().isNull());

        auto click = [about](const char* name) {
            about->findChild<QPushButton*>(QString::fromUtf8(name))->click();
        };
        click("按钮3");  // 捐赠: nothing
        // After one turn of the event loop, "捐赠" has opened no box and has not closed the window.
        QCoreApplication::processEvents();
        QVERIFY(about->isVisible());
        QVERIFY(!about->findChild<QMessageBox*>());

        click("按钮1");  // 帮助
        // The help box is a child of the About window named "提示", holding the help text.
        auto* box = about->findChild<QMessageBox*>(QStringLiteral("提示"));
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->text(), AboutWindow::helpText());
        box->accept();

        // QPointer becomes null once the window is deleted, so the wait proves that closing it
        // also deleted it.
        QPointer<AboutWindow> alive(about);
        click("按钮2");       // 关闭
        QTRY_VERIFY(!alive);  // closed, and deleted on close
    }

    // A result's cover, from its "pic" address: small beside its title and
    // larger as its tooltip; nothing for a missing cover, a body that is no
    // picture, or no address.
    void searchResultsShowTheirCovers() {
        // A solid red 32 by 32 PNG, so the drawn cover can be found by its colour.
        QImage red(32, 32, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        // cover.png and last.png get the PNG; broken.png gets HTML labelled as image/png; anything
        // else gets 404.
        testing::FakeHttpServer pictures([png](const testing::RecordedRequest& request) {
            using testing::FakeHttpServer;
            if (request.requestLine.starts_with("GET /pic/cover.png ") ||
                request.requestLine.starts_with("GET /pic/last.png ")) {
                return FakeHttpServer::response(
                    "200 OK", "Content-Type: image/png\r\n",
                    std::string_view(png.constData(), static_cast<size_t>(png.size())));
            }
            if (request.requestLine.starts_with("GET /pic/broken.png ")) {
                return FakeHttpServer::response("200 OK", "Content-Type: image/png\r\n", "<html>");
            }
            return FakeHttpServer::response("404 Not Found", "", "no such cover");
        });
        std::string pic = "http://" + pictures.hostPort() + "/pic/";
        auto withCover = [](search::SongRow row, std::string address) {
            row.picture = std::move(address);
            return row;
        };
        // Row 0 has a good cover, row 1 a missing one, row 2 a body that is no picture, row 3 no
        // address at all, and row 4 another good cover.
        window_->searchPage().results().append(
            {withCover(song("晴天", "周杰伦", "http://127.0.0.1:9/a.mp3"), pic + "cover.png"),
             withCover(song("b", "c", "http://127.0.0.1:9/b.mp3"), pic + "gone.png"),
             withCover(song("d", "e", "http://127.0.0.1:9/d.mp3"), pic + "broken.png"),
             song("f", "g", "http://127.0.0.1:9/f.mp3"),
             withCover(song("h", "i", "http://127.0.0.1:9/h.mp3"), pic + "last.png")});
        QTreeView* list = window_->searchPage().list();
        QAbstractItemModel* model = list->model();
        QTRY_COMPARE(model->rowCount(), 5);
        // The cover arrives as the tooltip of column 2.
        auto tooltip = [model](int row) { return model->index(row, 2).data(Qt::ToolTipRole); };
        // Covers come in the order they were first asked for, by the list's
        // painting or here: once the last row's has come, so have the others.
        for (int row = 0; row < 5; ++row) tooltip(row);
        QTRY_VERIFY_WITH_TIMEOUT(tooltip(4).isValid(), kWaitMs);
        QVERIFY(tooltip(0).isValid());
        // Four fetches: row 3 has no address, so nothing is asked for it.
        QCOMPARE(pictures.requests().size(), 4u);
        for (int row : {1, 2, 3})
            QVERIFY2(!tooltip(row).isValid(), qPrintable(QString::number(row)));

        // Scans every pixel in the area for pure red.
        auto showsRed = [](const QImage& image, const QRect& area) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (image.pixelColor(x, y) == QColor(Qt::red)) return true;
                }
            }
            return false;
        };
        // Switches to the search page so that the list is laid out and painted before it is
        // grabbed.
        window_->tabs().setCurrentIndex(ServerWindow::kSearchPage);
        QImage drawn = list->viewport()->grab().toImage();
        QVERIFY(showsRed(drawn, list->visualRect(model->index(0, 1))));
        QVERIFY(!showsRed(drawn, list->visualRect(model->index(1, 1))));
        // The tooltip's picture, drawn as the tooltip draws its text.
        QLabel label(tooltip(0).toString());
        label.adjustSize();
        QImage tip = label.grab().toImage();
        QVERIFY(showsRed(tip, tip.rect()));
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("晴天"));
    }

    // The operator's own request: "本机" asks for the title, at the address.
    void doubleClickQueuesTheSelectedResult() {
        widgets::SongListModel& results = window_->searchPage().results();
        results.append({song("晴天", "周杰伦", "http://127.0.0.1:9/a.mp3"),
                        song("b", "c", "http://127.0.0.1:9/b.mp3")});
        QTreeView* list = window_->searchPage().list();
        QTRY_COMPARE(list->model()->rowCount(), 2);

        // With nothing selected, queueSelected adds no row.
        window_->searchPage().queueSelected();  // nothing selected: nothing queued
        QCoreApplication::processEvents();
        QCOMPARE(server_->queue().rowCount(), 0);

        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window_->tabs().setCurrentIndex(ServerWindow::kSearchPage);
        QRect cell = list->visualRect(list->model()->index(0, 1));
        QVERIFY2(list->isVisible() && cell.isValid(), "the result list shows its first row");
        // A single click before the double-click, as a user's mouse gives it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_COMPARE(server_->queue().rowCount(), 1);
        // The requester is the local requester text, with the title in GBK and the result's
        // address unchanged.
        QCOMPARE(server_->queue().cell(0, kColumnRequester), text::systemTexts().localRequester);
        QCOMPARE(server_->queue().cell(0, kColumnTitle), text::utf8ToGbk("晴天"));
        QCOMPARE(server_->queue().cell(0, kColumnAddress), std::string("http://127.0.0.1:9/a.mp3"));
        QTRY_COMPARE(queuedTitles(), QStringList{"晴天"});

        // A full queue takes nothing more, and the operator is told.
        server_->queue().setLimits({.maxRows = 1, .maxBytes = 1 << 20});
        window_->searchPage().queueSelected();
        QCOMPARE(server_->queue().rowCount(), 1);
        auto* notice = window_->findChild<QLabel*>(QStringLiteral("提示"));
        QVERIFY(notice->text().contains(QStringLiteral("队列已满")));
    }
};

int main(int argc, char** argv) {
    // No display in CI: the offscreen platform draws into memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before the locale reset and the font setup, since the comment
    // below notes Qt changes the locale.
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv needs it; Qt changes it
    // Chinese labels need a font that covers them, which windowTabsTimerMenuAndFont checks.
    widgets::useCjkFont();
    ServerWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "server_window_test.moc"

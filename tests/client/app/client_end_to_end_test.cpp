// The whole road as a listener walks it: vellora-server headless with a
// music library, the client's window (ClientApp, in this process) and a
// `vellora-cli watch` beside it. The listener searches, double-clicks a
// song, the server plays it, and "当前播放" reaches both the window's status
// bar and the watcher.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "client/app/client_app.h"
#include "common/widgets/cjk_font.h"
#include "tests/support/jukebox_under_test.h"

using namespace vellora;
using namespace vellora::client;
using SongList = ClientWindow::SongList;

// One slot walks the whole path against live processes, and every step waits on an observable
// result with a timeout: a line from a process or a text in a pane, not a fixed sleep.
class ClientEndToEndTest : public QObject {
    Q_OBJECT

  private slots:
    void searchRequestHearAnnounced() {
        constexpr int kWaitMs = 20000;
        testing::TempFolder music;
        testing::TempFolder data;
        testing::JukeboxUnderTest::writeLibrary(music);
        testing::JukeboxUnderTest jukebox(music.path());
        testing::JukeboxUnderTest::pointClientAt(data.path(), jukebox.port(),
                                                 jukebox.libraryPort());
        // The watcher starts before the client, and the test waits for its "watching " line, so it
        // is already connected when the song starts. It is given "--count 1" and is expected to
        // end by itself, which wait() checks as status 0.
        testing::ChildProcess watcher(
            VELLORA_CLI,
            {"watch", "--server", "127.0.0.1:" + std::to_string(jukebox.port()), "--count", "1"},
            true);
        QVERIFY(watcher.waitForLine("watching ", std::chrono::seconds(10)));

        // ClientApp is built only after pointClientAt has set the data folder to the jukebox's
        // ports, so it reads those ports at start.
        ClientApp app(data.path());
        app.start();
        ClientWindow& window = app.window();
        auto* state = window.findChild<QLabel*>(QStringLiteral("连接状态"));
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("连接成功"), kWaitMs);

        window.findChild<QLineEdit*>(QStringLiteral("编辑框_歌曲"))
            ->setText(QStringLiteral("晴天"));
        window.findChild<QPushButton*>(QStringLiteral("按钮_搜索"))->click();
        QTreeView* results = window.list(SongList::Results);
        QTRY_COMPARE_WITH_TIMEOUT(results->model()->rowCount(), 1, kWaitMs);
        // Column 1 holds the title. The single click selects the row before the double-click,
        // because the double-click acts on the selected row.
        QRect cell = results->visualRect(results->model()->index(0, 1));
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, cell.center());

        // The announcement is checked at three ends in turn: the watcher, the window's "正在播放"
        // pane, and the server's own "started" line.
        QCOMPARE(watcher.waitForLine("当前播放\t", std::chrono::seconds(20)),
                 std::optional<std::string>("当前播放\t晴天"));
        auto* playing = window.findChild<QLabel*>(QStringLiteral("正在播放"));
        QTRY_COMPARE_WITH_TIMEOUT(playing->text(), QStringLiteral("晴天"), kWaitMs);
        QCOMPARE(jukebox.waitForLine("started\t"), std::string("started\t晴天"));
        QCOMPARE(watcher.wait(std::chrono::seconds(10)), 0);
        QCOMPARE(jukebox.stop(), 0);
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    widgets::useCjkFont();
    ClientEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "client_end_to_end_test.moc"

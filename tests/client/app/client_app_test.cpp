// vellora-client as main puts it together (ClientApp), on Qt's offscreen
// platform, against the real headless vellora-server with a music library:
// the connection's states, the search, the three kinds of request as the
// server queues them, the stored lists across restarts, and what the
// listener sees without a server.
#include "client/app/client_app.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "client/song_list_file.h"
#include "common/base/file_replace.h"
#include "common/widgets/cjk_font.h"
#include "tests/client/app/when_modal.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/jukebox_under_test.h"

using namespace vellora;
using namespace vellora::client;
using SongList = ClientWindow::SongList;
using testing::JukeboxUnderTest;
using testing::TempFolder;

namespace {

// Long enough for a connection, a search or a song's start on a busy machine.
constexpr int kWaitMs = 20000;

std::vector<search::SongRow> storedRows(const std::filesystem::path& file) {
    Result<std::string> bytes = readWholeFile(file);
    return bytes ? decodeSongList(*bytes) : std::vector<search::SongRow>{};
}

}  // namespace

class ClientAppTest : public QObject {
    Q_OBJECT

  private:
    TempFolder music_;
    TempFolder data_;
    std::unique_ptr<ClientApp> app_;

    ClientWindow& window() { return app_->window(); }
    QString pane(const char* name) {
        return window().findChild<QLabel*>(QString::fromUtf8(name))->text();
    }
    QPushButton* button(const char* name) {
        return window().findChild<QPushButton*>(QString::fromUtf8(name));
    }
    int rows(SongList which) { return window().model(which).rowCount(); }

    // Starts the client as main does, over data_.
    void startClient() {
        app_.reset();
        app_ = std::make_unique<ClientApp>(data_.path());
        QCOMPARE(pane("连接状态"), QStringLiteral("连接中.."));
        app_->start();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void search(const QString& song, const char* buttonName) {
        window().findChild<QLineEdit*>(QStringLiteral("编辑框_歌曲"))->setText(song);
        button(buttonName)->click();
    }

    // A double-click on row `row` of `which`, as the listener makes it.
    void doubleClick(SongList which, int row) {
        window().tabs().setCurrentIndex(static_cast<int>(which));
        QTreeView* list = window().list(which);
        QRect cell = list->visualRect(list->model()->index(row, 1));
        QVERIFY(cell.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

    void select(SongList which, int row) {
        QTreeView* list = window().list(which);
        list->selectionModel()->select(
            list->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    void choose(QMenu* menu, const char* item) {
        for (QAction* action : menu->actions()) {
            if (action->text() == QString::fromUtf8(item)) return action->trigger();
        }
        QFAIL(item);
    }

  private slots:
    void initTestCase() { JukeboxUnderTest::writeLibrary(music_); }

    void cleanup() {
        app_.reset();
        std::filesystem::remove_all(data_.path());
        std::filesystem::create_directories(data_.path());
    }

    // Search, request from the results, the history and the favourites; the
    // lists as stored, across restarts of the client.
    void requestsReachTheServerAndTheListsAreKept() {
        JukeboxUnderTest jukebox(music_.path());
        JukeboxUnderTest::pointClientAt(data_.path(), jukebox.port(), jukebox.libraryPort());
        startClient();
        QTRY_COMPARE_WITH_TIMEOUT(pane("连接状态"), QStringLiteral("连接成功"), kWaitMs);

        search(QStringLiteral("晴天"), "按钮_搜索");
        QTRY_COMPARE_WITH_TIMEOUT(rows(SongList::Results), 1, kWaitMs);
        std::optional<search::SongRow> found = window().row(SongList::Results, 0);
        QVERIFY(found && !found->url.empty());
        QCOMPARE(found->title, text::utf8ToGbk("晴天"));

        // A search result: the history row, saved; the song queued, played
        // and announced.
        doubleClick(SongList::Results, 0);
        std::vector<search::SongRow> history{
            {"1", found->title, found->singer, found->url, "", ""}};
        QCOMPARE(rows(SongList::History), 1);
        QCOMPARE(*window().row(SongList::History, 0), history[0]);
        QCOMPARE(storedRows(data_.path() / text::SystemFileNames::history), history);
        QString queued = "queued\t1\t1\t晴天\t" + QString::fromStdString(found->url);
        QCOMPARE(QString::fromStdString(jukebox.waitForLine("queued\t")), queued);
        QCOMPARE(jukebox.waitForLine("started\t"), std::string("started\t晴天"));
        QTRY_COMPARE_WITH_TIMEOUT(pane("正在播放"), QStringLiteral("晴天"), kWaitMs);
        QCOMPARE(pane("提示"), QString());

        // The history and the favourites send their columns 1 and 3, and
        // the history stays as it was.
        select(SongList::History, 0);
        choose(window().historyMenu(), "加入收藏");
        QCOMPARE(rows(SongList::Favourites), 1);
        QCOMPARE(storedRows(data_.path() / text::SystemFileNames::favourites), history);
        for (SongList which : {SongList::History, SongList::Favourites}) {
            doubleClick(which, 0);
            QString line = QString::fromStdString(jukebox.waitForLine("queued\t"));
            QVERIFY2(line.endsWith("\t晴天\t" + QString::fromStdString(found->url)),
                     qPrintable(line));
        }
        QCOMPARE(rows(SongList::History), 1);

        // A restart shows the lists as saved.
        startClient();
        QTRY_COMPARE_WITH_TIMEOUT(rows(SongList::History), 1, kWaitMs);
        QCOMPARE(rows(SongList::Favourites), 1);

        // Deletions are saved: after a restart they stay deleted.
        select(SongList::History, 0);
        choose(window().historyMenu(), "删除当前");
        testing::whenModal([](QWidget* box) {
            if (auto* question = qobject_cast<QMessageBox*>(box)) {
                question->button(QMessageBox::Yes)->click();
            }
        });
        choose(window().favouritesMenu(), "删除全部");
        QCOMPARE(rows(SongList::History), 0);
        QCOMPARE(rows(SongList::Favourites), 0);
        startClient();
        QTRY_COMPARE_WITH_TIMEOUT(pane("连接状态"), QStringLiteral("连接成功"), kWaitMs);
        QCOMPARE(rows(SongList::History), 0);
        QCOMPARE(rows(SongList::Favourites), 0);
        QCOMPARE(std::filesystem::file_size(data_.path() / text::SystemFileNames::history), 0u);
        QCOMPARE(jukebox.stop(), 0);
    }

    // No server: "连接失败"; "搜索" does nothing, "更多" searches (the library
    // still answers); a request enters the history and says it was not sent.
    void withoutTheServerTheListenerIsTold() {
        JukeboxUnderTest library(music_.path());
        JukeboxUnderTest::pointClientAt(data_.path(), testing::FakeHttpServer::closedPort(),
                                        library.libraryPort());
        startClient();
        QTRY_COMPARE_WITH_TIMEOUT(pane("连接状态"), QStringLiteral("连接失败"), kWaitMs);

        QSignalSpy ended(&window().search(), &widgets::SearchRunner::searchEnded);
        search(QStringLiteral("晴天"), "按钮_搜索");
        QCOMPARE(window().search().searchPage(), 0);
        search(QStringLiteral("晴天"), "按钮2");
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kWaitMs);
        QTRY_COMPARE(rows(SongList::Results), 1);

        doubleClick(SongList::Results, 0);
        QCOMPARE(pane("提示"), QStringLiteral("未连接，点歌未发送"));
        QCOMPARE(rows(SongList::History), 1);
        QCOMPARE(storedRows(data_.path() / text::SystemFileNames::history).size(), 1u);
        doubleClick(SongList::History, 0);
        QCOMPARE(pane("提示"), QStringLiteral("未连接，点歌未发送"));
        QCOMPARE(rows(SongList::History), 1);
        QCOMPARE(library.stop(), 0);
    }

    // The server goes and comes back on its port: "连接断开", then
    // "连接成功", and requests go through again.
    void theConnectionComesBackWithTheServer() {
        auto jukebox = std::make_unique<JukeboxUnderTest>(music_.path());
        int port = jukebox->port();
        JukeboxUnderTest::pointClientAt(data_.path(), port, jukebox->libraryPort());
        startClient();
        QTRY_COMPARE_WITH_TIMEOUT(pane("连接状态"), QStringLiteral("连接成功"), kWaitMs);
        QCOMPARE(jukebox->stop(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(pane("连接状态"), QStringLiteral("连接断开"), kWaitMs);

        jukebox = std::make_unique<JukeboxUnderTest>(music_.path(), port);
        QTRY_COMPARE_WITH_TIMEOUT(pane("连接状态"), QStringLiteral("连接成功"), kWaitMs);
        app_->window().setFavouriteRows({{"1", "t", "s", "http://127.0.0.1:1/t.wav", "", ""}});
        doubleClick(SongList::Favourites, 0);
        QCOMPARE(pane("提示"), QString());
        QCOMPARE(jukebox->waitForLine("queued\t"),
                 std::string("queued\t1\t1\tt\thttp://127.0.0.1:1/t.wav"));
        QCOMPARE(jukebox->stop(), 0);
    }
};

int main(int argc, char** argv) {
    // No display in CI: the offscreen platform draws into memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    widgets::useCjkFont();
    ClientAppTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "client_app_test.moc"

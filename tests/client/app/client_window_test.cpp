// The real ClientWindow on Qt's offscreen platform: its controls by name,
// place and text, with nothing overlapping or cut; its menus and the box
// "设置" and what they emit; the search against a local fake search
// service; double-clicks on the three lists.
#include "client/app/client_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "common/text/gbk_codec.h"
#include "common/widgets/cjk_font.h"
#include "tests/client/app/when_modal.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/search_reply_pages.h"

using namespace vellora;
using namespace vellora::client;
using SongList = ClientWindow::SongList;
using testing::whenModal;

namespace {

// Long enough for a search on a busy machine.
constexpr int kWaitMs = 15000;

// History and favourites rows as the list files hold them: the address in
// column 3; the numbers as stored, repeats included.
std::vector<search::SongRow> storedRows() {
    // Row 0's title and singer are GBK bytes, so slotsSetListsAndPanes reading "晴天" back from the
    // model shows that the window decodes GBK for display. Row 1 is plain ASCII and reads the same
    // either way.
    return {{"1", text::utf8ToGbk("晴天"), text::utf8ToGbk("周杰伦"), "http://h/1.mp3", "", ""},
            {"1", "b", "c", "http://h/2.mp3", "", ""}};
}

}  // namespace

// Each slot gets a fresh window from init, which cleanup destroys. Rows, selections and the
// lambdas connected to the window's signals therefore never carry over from one slot or data row
// to the next.
class ClientWindowTest : public QObject {
    Q_OBJECT

  private:
    // The window is held here so that cleanup can destroy it before the next init builds another.
    std::unique_ptr<ClientWindow> window_;

    // Finds a widget anywhere below the window by object name. A miss is logged with the name and
    // returns null, so the caller's QVERIFY fails with the missing name already in the log.
    QWidget* control(const QString& name) {
        auto* widget = window_->findChild<QWidget*>(name);
        if (!widget) qWarning("no control %s", qPrintable(name));
        return widget;
    }
    // Matches the action's full visible text and returns null when no action has it.
    // menuItemsEmitTheirAction turns that null into a failure.
    QAction* action(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions()) {
            if (a->text() == text) return a;
        }
        return nullptr;
    }
    // Selects the whole row through the selection model, with no mouse events, so a menu action
    // finds a selection. ClearAndSelect drops any earlier selection.
    void select(SongList which, int row) {
        QTreeView* list = window_->list(which);
        list->selectionModel()->select(
            list->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

  private slots:
    // The window is shown and exposed before each slot, because the checks of place, visibility
    // and text width need it laid out on the offscreen screen.
    void init() {
        window_ = std::make_unique<ClientWindow>(std::string());
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanup() { window_.reset(); }

    // name, the control its place is measured from ("" the window's
    // inside), place, text.
    void controlsHaveTheirNamesPlacesAndTexts_data() {
        // Each row's tag is the control's object name, which the test reads back with
        // QTest::currentDataTag to find the control.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        // The banner spans the window's full width of 641. Its text column is left empty because
        // the test skips the banner's text; windowTabsListsMenusAndFont checks it instead.
        QTest::newRow("标签2") << "" << QRect(0, 0, 641, 56) << "";
        // "透明标签1" spans x 592 to 631 and y 3 to 26, inside the banner's 0 to 640 by 0 to 55. This
        // is the one overlap that nothingOverlapsOrIsCut allows.
        QTest::newRow("透明标签1") << "" << QRect(592, 3, 40, 24) << "设置";
        QTest::newRow("标签3") << "" << QRect(14, 60, 32, 24) << "歌源";
        // 24 high, not 20: Qt's combo box needs it for its text.
        QTest::newRow("组合框1") << "" << QRect(48, 63, 100, 24) << "QQ平台";
        // 38 wide, not 32: the full-width colon fits.
        QTest::newRow("标签1") << "" << QRect(160, 60, 38, 24) << "歌名：";
        // "标签1" ends at x 197 (160 + 38 - 1), so the edit starting at x 199 leaves a one-pixel
        // gap. The buttons then span 359 to 438 and 450 to 529.
        QTest::newRow("编辑框_歌曲") << "" << QRect(199, 62, 152, 24) << "";
        QTest::newRow("按钮_搜索") << "" << QRect(359, 58, 80, 32) << "搜索";
        QTest::newRow("按钮2") << "" << QRect(450, 58, 80, 32) << "更多";
        // The tab control covers y 91 to 370. Each list sits at (1, 23) inside it, below the tab
        // bar.
        QTest::newRow("高级选择夹1") << "" << QRect(8, 91, 624, 280) << "";
        for (const char* list :
             {"超级列表框_点歌台", "超级列表框_已点歌曲", "超级列表框_收藏歌曲"}) {
            // All three lists share one place relative to the tab control. Only the current tab's
            // list is visible, which is why the visibility check excuses rows measured from
            // "高级选择夹1".
            QTest::newRow(list) << "高级选择夹1" << QRect(1, 23, 622, 254) << "";
        }
        // The status bar's five panes, by their roles.
        QTest::newRow("当前播放") << "" << QRect() << "当前播放";
        // A null QRect marks the status bar panes, so only their texts are checked here. Their
        // places are checked in nothingOverlapsOrIsCut.
        QTest::newRow("正在播放") << "" << QRect() << "还没有人点歌";
        QTest::newRow("状态") << "" << QRect() << " 状态";
        QTest::newRow("连接状态") << "" << QRect() << "连接中..";
        QTest::newRow("提示") << "" << QRect() << "";
    }

    // A null place skips the position check. An empty "from" measures from the central widget.
    // mapTo adds up the offsets of every parent in between, such as the tab page that holds a
    // list.
    void controlsHaveTheirNamesPlacesAndTexts() {
        QFETCH(QString, from);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QWidget* widget = control(QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(widget);
        QVERIFY(widget->isVisibleTo(window_.get()) || from == "高级选择夹1");
        if (!place.isNull()) {
            QWidget* origin = from.isEmpty() ? window_->centralWidget() : control(from);
            QVERIFY(origin);
            QCOMPARE(QRect(widget->mapTo(origin, QPoint(0, 0)), widget->size()), place);
        }
        // The banner is a QLabel but its text is skipped. A combo box is compared by its current
        // entry, so "QQ平台" must be the one selected at start.
        if (auto* label = qobject_cast<QLabel*>(widget); label && widget->objectName() != "标签2") {
            QCOMPARE(label->text(), text);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            QCOMPARE(edit->text(), text);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QCOMPARE(combo->currentText(), text);
        }
    }

    // The window opens at (50, 50) with width 641, the banner's width.
    void windowTabsListsMenusAndFont() {
        QCOMPARE(window_->windowTitle(), QStringLiteral("vellora-client"));
        QVERIFY(!window_->windowIcon().isNull());
        QCOMPARE(window_->pos(), QPoint(50, 50));
        QCOMPARE(window_->width(), 641);
        auto* banner = qobject_cast<QLabel*>(control("标签2"));
        QVERIFY(banner->text().contains("vellora-client"));
        QCOMPARE(control("透明标签1")->cursor().shape(), Qt::PointingHandCursor);

        QStringList pages;
        QTabBar* tabs = window_->tabs().tabBar();
        for (int i = 0; i < tabs->count(); ++i) pages << tabs->tabText(i);
        QCOMPARE(pages, (QStringList{"点歌台", "已点歌曲", "收藏歌曲"}));

        auto* combo = qobject_cast<QComboBox*>(control("组合框1"));
        QStringList sources;
        for (int i = 0; i < combo->count(); ++i) sources << combo->itemText(i);
        QCOMPARE(sources, (QStringList{"QQ平台", "网易", "酷狗", "虾米"}));

        // The header is the same for all three lists. Hidden columns are recorded as 0 whatever
        // their width, so lrc, url and pic must be hidden and only #, 歌名 and 歌手 show, at 30, 300
        // and 200.
        for (SongList which : {SongList::Results, SongList::History, SongList::Favourites}) {
            QTreeView* list = window_->list(which);
            QStringList headers;
            QList<int> widths;
            for (int c = 0; c < list->model()->columnCount(); ++c) {
                headers << list->model()->headerData(c, Qt::Horizontal).toString();
                widths << (list->isColumnHidden(c) ? 0 : list->columnWidth(c));
            }
            QCOMPARE(headers, (QStringList{"#", "歌名", "歌手", "lrc", "url", "pic"}));
            QCOMPARE(widths, (QList<int>{30, 300, 200, 0, 0, 0}));
        }

        // Menus are found by object name. The history menu has "加入收藏" in front of the two deletion
        // items that the favourites menu also has.
        for (auto [menu, name, items] :
             {std::tuple{window_->historyMenu(), "已点",
                         QStringList{"加入收藏", "删除当前", "删除全部"}},
              std::tuple{window_->favouritesMenu(), "收藏", QStringList{"删除当前", "删除全部"}}}) {
            QCOMPARE(menu->objectName(), QString::fromUtf8(name));
            QStringList texts;
            for (QAction* a : menu->actions()) texts << a->text();
            QCOMPARE(texts, items);
        }

        // Chinese text needs a font that holds it, or it shows as boxes.
        QString family = QFontInfo(window_->font()).family();
        // QFontInfo gives the family the platform actually resolved, which may differ from the one
        // requested. The check therefore proves that the font in use holds Simplified Chinese.
        QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese),
                 qPrintable(family));
    }

    // The classic layout's figures, taken to the pixel, put the status bar over
    // the tab control and its panes past the window's edge: here every
    // control lies inside its parent, apart from every sibling (the label
    // "设置" sits on the banner, inside it), and its text fits.
    void nothingOverlapsOrIsCut() {
        // Only named direct children of the central widget count. The status bar belongs to the
        // main window, not the central widget, so the count of 9 is the banner, the settings
        // label, two labels, the combo box, the edit, two buttons and the tab control.
        QWidget* inside = window_->centralWidget();
        QList<QWidget*> controls;
        for (QWidget* child : inside->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->objectName().isEmpty()) controls << child;
        }
        QCOMPARE(controls.size(), 9);
        for (QWidget* a : controls) {
            QVERIFY2(inside->rect().contains(a->geometry()), qPrintable(a->objectName()));
            for (QWidget* b : controls) {
                if (a == b) continue;
                // The one allowed overlap is checked as containment in one direction and skipped
                // in the other. Every other pair is visited both ways and must not intersect.
                if (a->objectName() == "透明标签1" && b->objectName() == "标签2") {
                    QVERIFY(b->geometry().contains(a->geometry()));
                    continue;
                }
                if (a->objectName() == "标签2" && b->objectName() == "透明标签1") continue;
                QVERIFY2(!a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + " / " + b->objectName()));
            }
        }
        auto* bar = window_->findChild<QStatusBar*>(QStringLiteral("状态条1"));
        QVERIFY(bar);
        QRect tabs(control("高级选择夹1")->mapTo(window_.get(), QPoint(0, 0)),
                   control("高级选择夹1")->size());
        // The bar's top is compared in window coordinates, which is why the tab control's place is
        // mapped to the window and not to the central widget.
        QVERIFY(bar->geometry().top() > tabs.bottom());
        QVERIFY(window_->rect().contains(bar->geometry()));

        // Texts fit their controls: labels, buttons and the five panes, the
        // message part with the longest message it shows.
        auto* message = qobject_cast<QLabel*>(control("提示"));
        // The longest message is set before measuring, so the message pane is checked against its
        // widest text and not its empty start.
        message->setText(QStringLiteral("未连接，点歌未发送"));
        // lastRight starts at -1 so a first pane at x 0 passes. Each later pane must begin past
        // the previous pane's right edge.
        int lastRight = -1;
        for (const char* name : {"当前播放", "正在播放", "状态", "连接状态", "提示"}) {
            auto* pane = qobject_cast<QLabel*>(control(name));
            QVERIFY2(pane && pane->isVisible(), name);
            QRect place(pane->mapTo(bar, QPoint(0, 0)), pane->size());
            QVERIFY2(bar->rect().contains(place), name);
            QVERIFY2(place.left() > lastRight, name);  // in order, apart
            lastRight = place.right();
            // contentsRect leaves out the frame and margins, so the text must fit the space a
            // label actually draws in.
            QVERIFY2(
                pane->fontMetrics().horizontalAdvance(pane->text()) <= pane->contentsRect().width(),
                name);
        }
        for (const char* name : {"透明标签1", "标签3", "标签1", "按钮_搜索", "按钮2"}) {
            QWidget* widget = control(name);
            QString text = qobject_cast<QLabel*>(widget)
                               ? qobject_cast<QLabel*>(widget)->text()
                               : qobject_cast<QPushButton*>(widget)->text();
            // Labels and buttons are checked against their full width, with no allowance for
            // margins.
            QVERIFY2(widget->fontMetrics().horizontalAdvance(text) <= widget->width(), name);
        }
    }

    // customContextMenuRequested is emitted directly, without a right-click, with a point in
    // viewport coordinates. The menu must then appear at that point mapped to global coordinates.
    void rightClickOpensTheMenuAtTheMouse() {
        for (auto [which, menu] : {std::pair{SongList::History, window_->historyMenu()},
                                   std::pair{SongList::Favourites, window_->favouritesMenu()}}) {
            QTreeView* list = window_->list(which);
            QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);
            QPoint at(40, 40);
            emit list->customContextMenuRequested(at);
            // The check polls in case the menu only shows once events have been processed.
            QTRY_VERIFY(menu->isVisible());
            QCOMPARE(menu->pos(), list->viewport()->mapToGlobal(at));
            menu->close();
        }
        // The search results have no menu.
        QCOMPARE(window_->list(SongList::Results)->contextMenuPolicy(), Qt::DefaultContextMenu);
    }

    // list, row selected (-1 none), item, answer to the confirmation (""
    // none asked), what is emitted ("" nothing).
    void menuItemsEmitTheirAction_data() {
        QTest::addColumn<SongList>("which");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("emitted");
        // Each expected string names the signal and its arguments. A list is given as
        // static_cast<int>(SongList): 1 for history and 2 for favourites, so "remove 2 1" is
        // favourites row 1.
        QTest::newRow("加入收藏") << SongList::History << 1 << "加入收藏"
                                  << ""
                                  << "favourite 1";
        // With no selection, "加入收藏" and "删除当前" emit nothing.
        QTest::newRow("加入收藏 without a selection") << SongList::History << -1 << "加入收藏"
                                                      << ""
                                                      << "";
        QTest::newRow("已点 删除当前") << SongList::History << 0 << "删除当前"
                                       << ""
                                       << "remove 1 0";
        QTest::newRow("收藏 删除当前") << SongList::Favourites << 1 << "删除当前"
                                       << ""
                                       << "remove 2 1";
        QTest::newRow("删除当前 without a selection") << SongList::Favourites << -1 << "删除当前"
                                                      << ""
                                                      << "";
        // "删除全部" needs no selection. Once confirmed, it emits a single removeAllChosen for the
        // menu's own list.
        QTest::newRow("已点 删除全部, confirmed") << SongList::History << -1 << "删除全部"
                                                  << "yes"
                                                  << "remove all 1";
        QTest::newRow("收藏 删除全部, confirmed") << SongList::Favourites << 0 << "删除全部"
                                                  << "yes"
                                                  << "remove all 2";
        // When the question is refused, nothing is emitted.
        QTest::newRow("删除全部, refused") << SongList::History << 0 << "删除全部"
                                           << "no"
                                           << "";
    }

    void menuItemsEmitTheirAction() {
        QFETCH(SongList, which);
        QFETCH(int, selected);
        QFETCH(QString, item);
        QFETCH(QString, answer);
        QFETCH(QString, emitted);
        // Both lists get two rows, so the selected rows 0 and 1 exist and "删除全部" finds a list that
        // is not empty. An empty list asks nothing, as removeAllOfAnEmptyListAsksNothing shows.
        window_->setHistoryRows(storedRows());
        window_->setFavouriteRows(storedRows());
        if (selected >= 0) select(which, selected);
        QStringList heard;
        // The lambdas capture heard by reference. The window, and with it these connections, is
        // destroyed in cleanup before another row runs.
        connect(window_.get(), &ClientWindow::addFavouriteChosen, this,
                [&](int row) { heard << QStringLiteral("favourite %1").arg(row); });
        connect(window_.get(), &ClientWindow::removeRowChosen, this, [&](SongList list, int row) {
            heard << QStringLiteral("remove %1 %2").arg(static_cast<int>(list)).arg(row);
        });
        connect(window_.get(), &ClientWindow::removeAllChosen, this, [&](SongList list) {
            heard << QStringLiteral("remove all %1").arg(static_cast<int>(list));
        });
        QString asked;
        if (!answer.isEmpty()) {
            // The handler is set up before the trigger, because a modal question would keep
            // trigger() from returning until it is answered.
            whenModal([&](QWidget* box) {
                auto* question = qobject_cast<QMessageBox*>(box);
                if (!question) return;
                // The title is kept so the test can check that a question came up, titled "删除全部",
                // only in the rows that answer one.
                asked = question->windowTitle();
                question->button(answer == "yes" ? QMessageBox::Yes : QMessageBox::No)->click();
            });
        }
        QMenu* menu =
            which == SongList::History ? window_->historyMenu() : window_->favouritesMenu();
        QAction* chosen = action(menu, item);
        QVERIFY(chosen);
        chosen->trigger();
        // Each item emits at most one signal, so an expected value becomes a list of one or none.
        QCOMPARE(heard, emitted.isEmpty() ? QStringList{} : QStringList{emitted});
        QCOMPARE(asked, answer.isEmpty() ? QString() : QStringLiteral("删除全部"));
    }

    // An empty list has nothing to delete: no question, nothing emitted.
    void removeAllOfAnEmptyListAsksNothing() {
        // The zero-delay timer runs at the next event processing. If a modal box were open, its
        // own event loop would run the timer, which marks the flag and rejects the box. Otherwise
        // the processEvents below runs the timer, and it finds no box.
        QSignalSpy removed(window_.get(), &ClientWindow::removeAllChosen);
        // A question, if one came up, is refused at once and noted.
        auto asked = std::make_shared<bool>(false);
        // The flag is shared and captured by value, so the lambda can still write it even if the
        // timer fires after this slot has returned.
        QTimer::singleShot(0, [asked] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *asked = true;
                box->reject();
            }
        });
        action(window_->historyMenu(), "删除全部")->trigger();
        QCoreApplication::processEvents();
        QVERIFY(!*asked);
        QCOMPARE(removed.count(), 0);
    }

    // text typed, confirmed, what is emitted.
    void settingsBoxEmitsTheAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QStringList>("emitted");
        // An address with a port is passed on unchanged as typed text.
        QTest::newRow("an address") << "192.168.1.20" << true << QStringList{"192.168.1.20"};
        QTest::newRow("with a port") << "jukebox:9000" << true << QStringList{"jukebox:9000"};
        // An accepted empty entry and a cancelled box both emit nothing.
        QTest::newRow("empty") << "" << true << QStringList{};
        QTest::newRow("cancelled") << "192.168.1.20" << false << QStringList{};
    }

    void settingsBoxEmitsTheAddress() {
        QFETCH(QString, typed);
        QFETCH(bool, confirmed);
        QFETCH(QStringList, emitted);
        QSignalSpy entered(window_.get(), &ClientWindow::serverAddressEntered);
        // initial starts as "unset", so an empty value afterwards proves the box opened empty and
        // the handler really read it.
        QString title, prompt, initial = "unset";
        bool modal = false;
        whenModal([&](QWidget* box) {
            auto* input = qobject_cast<QInputDialog*>(box);
            if (!input) return;
            title = input->windowTitle();
            prompt = input->labelText();
            initial = input->textValue();
            modal = input->isModal();
            input->setTextValue(typed);
            confirmed ? input->accept() : input->reject();
        });
        // A left press on the label opens the box.
        QTest::mousePress(control("透明标签1"), Qt::LeftButton, {}, QPoint(10, 10));
        // These checks run after the press has returned, by which time the modal box has been
        // answered and closed by the handler.
        QCOMPARE(title, QStringLiteral("设置"));
        QCOMPARE(prompt, QStringLiteral("请输入服务器地址"));
        QCOMPARE(initial, QString());
        QVERIFY(modal);
        QStringList heard;
        for (const QList<QVariant>& args : entered) heard << args[0].toString();
        QCOMPARE(heard, emitted);
    }

    // "搜索" searches only while connected and starts at page 1; "更多"
    // searches whatever the connection, the next page each time.
    void searchFollowsTheConnection() {
        // The fake replies to page N with ten rows numbered from N * 10 - 9: page 1 gives rows 1
        // to 10, and page 2 gives rows 11 to 20.
        testing::FakeHttpServer service([](const testing::RecordedRequest& request) {
            int page = testing::pageOf(request);
            return testing::FakeHttpServer::response("200 OK", "",
                                                     testing::searchReplyPage(page * 10 - 9, 10));
        });
        // The search goes to the local fake in place of the real service.
        window_->search().setServiceHost(service.hostPort());
        QSignalSpy ended(&window_->search(), &widgets::SearchRunner::searchEnded);
        auto* searchButton = qobject_cast<QPushButton*>(control("按钮_搜索"));
        auto* moreButton = qobject_cast<QPushButton*>(control("按钮2"));
        qobject_cast<QLineEdit*>(control("编辑框_歌曲"))->setText(QStringLiteral("歌"));

        // Not connected: "搜索" leaves the page counter and starts nothing.
        searchButton->click();
        // The page counter stays at 0, so no request went out.
        QCOMPARE(window_->search().searchPage(), 0);
        moreButton->click();
        // "更多" searches while disconnected and asks for page 1, since no search has run yet.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kWaitMs);
        // The test waits for "更多" to be enabled again, because a click on a disabled button does
        // nothing.
        QTRY_VERIFY(moreButton->isEnabled());
        moreButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, kWaitMs);
        QAbstractItemModel* results = window_->list(SongList::Results)->model();
        // Twenty rows: page 2 was appended after page 1 instead of replacing it.
        QTRY_COMPARE(results->rowCount(), 20);

        // Connected: "搜索" asks for page 1 again and replaces the list.
        window_->setServerConnected(true);
        QTRY_VERIFY(searchButton->isEnabled());
        searchButton->click();
        // The counter is back at 1 as soon as the button is clicked, before any reply.
        QCOMPARE(window_->search().searchPage(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, kWaitMs);
        // Ten rows: a new search replaces the list.
        QTRY_COMPARE(results->rowCount(), 10);
        // Row 2 of page 1 is item 3: number "3", title "歌 3", and its address in column 4, "url".
        // Stored history rows keep the address in column 3.
        QCOMPARE(results->index(2, 0).data().toString(), QStringLiteral("3"));
        QCOMPARE(results->index(2, 1).data().toString(), QStringLiteral("歌 3"));
        QCOMPARE(results->index(2, 2).data().toString(), QStringLiteral("歌手"));
        QCOMPARE(results->index(2, 4).data().toString(), QStringLiteral("http://h/3.mp3"));

        std::vector<int> pages;
        for (const testing::RecordedRequest& request : service.requests()) {
            pages.push_back(testing::pageOf(request));
            // Every request carries the typed text, percent-encoded as UTF-8, followed by the page
            // number.
            QVERIFY(request.body.starts_with("input=%E6%AD%8C&filter=name&type=qq&page="));
        }
        // Three requests, pages 1, 2, 1. The disconnected "搜索" sent nothing.
        QCOMPARE(pages, (std::vector<int>{1, 2, 1}));
    }

    // A double-click names the list and its selected row; on no row it
    // names nothing.
    void doubleClickNamesTheSelectedRow_data() {
        QTest::addColumn<SongList>("which");
        QTest::newRow("点歌台") << SongList::Results;
        QTest::newRow("已点歌曲") << SongList::History;
        QTest::newRow("收藏歌曲") << SongList::Favourites;
    }

    void doubleClickNamesTheSelectedRow() {
        QFETCH(SongList, which);
        // The results list has no setter, so rows are appended to its model. The row count is
        // polled because the model may show them only after events are processed.
        if (which == SongList::Results) {
            std::vector<search::SongRow> rows = storedRows();
            window_->model(which).append(rows);
            QTRY_COMPARE(window_->model(which).rowCount(), 2);
        } else if (which == SongList::History) {
            window_->setHistoryRows(storedRows());
        } else {
            window_->setFavouriteRows(storedRows());
        }
        // The tab index equals static_cast<int>(which), so the list under test is on screen before
        // it is clicked.
        window_->tabs().setCurrentIndex(static_cast<int>(which));
        QTreeView* list = window_->list(which);
        QSignalSpy activated(window_.get(), &ClientWindow::songActivated);

        // Below the rows: nothing selected, nothing named.
        QPoint empty(100, list->viewport()->height() - 5);
        // Five pixels above the viewport's bottom lies below both rows, so there is no index
        // there.
        QVERIFY(!list->indexAt(empty).isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, empty);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, empty);
        QCOMPARE(activated.count(), 0);

        // The single click selects row 1. The double-click then emits songActivated with the list
        // and that selected row.
        QRect cell = list->visualRect(list->model()->index(1, 1));
        QVERIFY(cell.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated[0][0].value<SongList>(), which);
        QCOMPARE(activated[0][1].toInt(), 1);
        // row() returns the stored row, so the title is the raw "b" as set.
        QCOMPARE(window_->row(which, 1)->title, std::string("b"));
    }

    // Stored rows show as stored (numbers are never renumbered), and each
    // pane slot sets its own pane.
    void slotsSetListsAndPanes() {
        window_->setHistoryRows(storedRows());
        QAbstractItemModel* history = window_->list(SongList::History)->model();
        QCOMPARE(history->rowCount(), 2);
        // The second row keeps its stored "1" and is not renumbered to 2.
        QCOMPARE(history->index(1, 0).data().toString(), QStringLiteral("1"));
        // The GBK title is shown decoded, and column 3 shows the stored address as it is.
        QCOMPARE(history->index(0, 1).data().toString(), QStringLiteral("晴天"));
        QCOMPARE(history->index(0, 3).data().toString(), QStringLiteral("http://h/1.mp3"));
        QCOMPARE(window_->list(SongList::Favourites)->model()->rowCount(), 0);
        window_->setFavouriteRows(storedRows());
        // An empty vector clears the history and leaves the favourites set just before it alone.
        window_->setHistoryRows({});
        QCOMPARE(history->rowCount(), 0);
        QCOMPARE(window_->list(SongList::Favourites)->model()->rowCount(), 2);

        // "当前播放" and "状态" keep their fixed texts. Each slot changes only its own pane.
        window_->setConnectionText(QStringLiteral("连接成功"));
        window_->setNowPlaying(QStringLiteral("海阔天空"));
        window_->showMessage(QStringLiteral("未连接，点歌未发送"));
        QStringList panes;
        for (const char* name : {"当前播放", "正在播放", "状态", "连接状态", "提示"}) {
            panes << qobject_cast<QLabel*>(control(name))->text();
        }
        QCOMPARE(panes,
                 (QStringList{"当前播放", "海阔天空", " 状态", "连接成功", "未连接，点歌未发送"}));
    }
};

int main(int argc, char** argv) {
    // No display in CI: the offscreen platform draws into memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any widget. useCjkFont runs before qExec, so every window
    // the tests build is created after the font is set.
    QApplication app(argc, argv);
    widgets::useCjkFont();
    ClientWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "client_window_test.moc"

// ClientWindow: vellora-client's main window. The banner "标签2" with the
// label "设置" ("透明标签1") on it, the search row ("歌源" "组合框1",
// "歌名：" "编辑框_歌曲", "搜索" "按钮_搜索", "更多" "按钮2"), the tab control
// "高级选择夹1" with the pages "点歌台" (search results), "已点歌曲" (history)
// and "收藏歌曲" (favourites), each a list of six columns, and the status bar
// "状态条1" with its five panes: "当前播放", the song playing, " 状态", the
// connection's state, and a part for messages to the user.
//
// The window holds no rule of the client: the search runs through the
// shared SearchRunner ("搜索" only while setServerConnected(true), "更多"
// always), and everything else leaves the window as a signal (a
// double-click, a menu item, an address entered under "设置") or comes in
// through a slot (pane texts, the stored lists' rows). The client's core
// answers the signals and calls the slots.
//
// Main thread: every signal is emitted and every slot must be called there.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <optional>
#include <string>
#include <vector>

#include "common/search/song_row.h"
#include "common/widgets/search_runner.h"
#include "common/widgets/song_list_model.h"
#include "common/widgets/tab_control.h"

namespace vellora::client {

class ClientWindow : public QMainWindow {
    Q_OBJECT
  public:
    // The three lists, in the order of their pages.
    enum class SongList { Results = 0, History = 1, Favourites = 2 };
    Q_ENUM(SongList)

    // `serviceHost`: the search service's HOST[:PORT]; empty for none.
    explicit ClientWindow(const std::string& serviceHost, QWidget* parent = nullptr);

    widgets::TabControl& tabs() const { return *tabs_; }
    widgets::SearchRunner& search() const { return *search_; }
    QTreeView* list(SongList which) const;
    widgets::SongListModel& model(SongList which) const;
    // The row as the list shows it; nothing when there is no such row. In
    // search results the address is SongRow::url (column 4); in history and
    // favourites rows it is column 3, SongRow::lyrics.
    std::optional<search::SongRow> row(SongList which, int index) const;
    // The list's selected row, if one is selected.
    std::optional<int> selectedRow(SongList which) const;
    QMenu* historyMenu() const { return historyMenu_; }
    QMenu* favouritesMenu() const { return favouritesMenu_; }

    // Opens the modal input box "设置"; emits serverAddressEntered when the
    // user confirms a non-empty address. The press on "透明标签1" calls it.
    void askServerAddress();

  public slots:
    // Whether "搜索" searches: the result of the connection attempt.
    void setServerConnected(bool connected);
    // Pane 3: "连接中..", "连接成功", "连接失败", "连接断开".
    void setConnectionText(const QString& text);
    // Pane 1: the title the server last announced.
    void setNowPlaying(const QString& title);
    // The messages part, e.g. "未连接，点歌未发送"; empty clears it.
    void showMessage(const QString& text);
    // The stored lists, whole, numbers as stored.
    void setHistoryRows(std::vector<search::SongRow> rows);
    void setFavouriteRows(std::vector<search::SongRow> rows);

  signals:
    // A double-click on a selected row of `list` (never without a selection).
    void songActivated(ClientWindow::SongList list, int row);
    // "已点" / "加入收藏" with history row `row` selected.
    void addFavouriteChosen(int row);
    // "删除当前" with row `row` of `list` selected.
    void removeRowChosen(ClientWindow::SongList list, int row);
    // "删除全部" on a list with rows, once the user confirmed it.
    void removeAllChosen(ClientWindow::SongList list);
    // An address confirmed in the box "设置" (never empty).
    void serverAddressEntered(const QString& address);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QTreeView* makeList(QWidget* page, const char* name, SongList which);
    QMenu* makeMenu(const char* name, SongList which);
    void activate(SongList which);
    void confirmRemoveAll(SongList which);

    widgets::SongListModel* models_[3];
    QTreeView* lists_[3];
    widgets::TabControl* tabs_;
    widgets::SearchRunner* search_;
    QLabel* settings_;
    QMenu* historyMenu_;
    QMenu* favouritesMenu_;
    QLabel* nowPlaying_;
    QLabel* connection_;
    QLabel* message_;
    bool serverConnected_ = false;
};

}  // namespace vellora::client

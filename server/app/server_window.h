// ServerWindow: vellora-server's main window. The banner "标签2", the tab
// control "高级选择夹1" with the pages "已点歌曲" (the queue), "点歌台" (the
// search) and "在线" (the clients connected), the player strip at the bottom of the tab control,
// and the status bar "状态条1": part 0 "当前播放", part 1 the song that plays, and a third part of
// ours for what fails (a port taken, no sound).
//
// The close box and minimising hide the window behind the tray icon
// (ServerTray); only "退出" ends the program, by quitRequested(), which the
// program's main answers by ending in order.
//
// The window adds widgets to the one JukeboxServer: it never owns a second
// jukebox. Its timer "时钟1" (a SchedulerClock) ticks the scheduler every
// 1000 ms on the main thread and stops when the window is destroyed.
//
// Main thread.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include "common/widgets/tab_control.h"
#include "server/app/join_panel.h"
#include "server/app/online_model.h"
#include "server/app/player_strip.h"
#include "server/app/queue_page.h"
#include "server/app/scheduler_clock.h"
#include "server/app/search_page.h"
#include "server/app/server_tray.h"
#include "server/core/now_playing_display.h"
#include "server/jukebox_server.h"

namespace vellora::server {

class ServerWindow : public QMainWindow, public NowPlayingDisplay {
    Q_OBJECT
  public:
    enum Page { kQueuePage = 0, kSearchPage = 1, kOnlinePage = 2 };

    // Call before server.start(): the clock sets the player's wakeup, and the
    // window its output callback.
    explicit ServerWindow(JukeboxServer& server, QWidget* parent = nullptr);
    ~ServerWindow() override;

    // The window's start: starts the server with `options` and the clock. A
    // failure shows in the status bar and the window runs on (requests from
    // the window itself still queue). False when the server did not start.
    bool start(const ServerOptions& options);

    // The status bar's part 1: the name of the song that has started (GBK).
    void showNowPlaying(std::string_view name) override;
    // The status bar's third part: what fails, for the operator.
    void showNotice(const QString& text);

    // Opens the about window, modal; returns it (it deletes itself on close).
    QWidget* openAbout();

    widgets::TabControl& tabs() const { return *tabs_; }
    ServerTray& tray() const { return *tray_; }
    QueuePage& queuePage() const { return *queuePage_; }
    SearchPage& searchPage() const { return *searchPage_; }
    OnlineModel& online() const { return *online_; }
    PlayerStrip& playerStrip() const { return *strip_; }
    SchedulerClock& clock() const { return *clock_; }

  signals:
    // "退出" was chosen.
    void quitRequested();
    // The player's audio output failed, or works again; the status bar's
    // third part shows `text` already.
    void outputReported(const QString& text);

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    JukeboxServer& server_;
    ServerTray* tray_;
    SchedulerClock* clock_;
    widgets::TabControl* tabs_;
    QueuePage* queuePage_;
    OnlineModel* online_;
    JoinPanel* join_;
    SearchPage* searchPage_;
    PlayerStrip* strip_;
    QLabel* nowPlaying_;
    QLabel* notice_;
};

}  // namespace vellora::server

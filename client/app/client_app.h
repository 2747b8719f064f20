// ClientApp: vellora-client put together over its data directory: the
// window, the listener's actions (ClientSession) and the connection
// (ServerLink), as main runs them and the window's tests drive them.
//
// config.ini names the server and the search service; one that cannot be
// read leaves this machine for both and says so in the message part. start()
// shows the window and then starts the link: pane 3 follows the link's
// states, pane 1 the song the server announces; when the first attempt
// ends, "搜索" learns whether it may search and the stored lists fill.
// Additions made before that are safe: every edit re-reads its file under
// the file's lock (SongListStore).
//
// Main thread. The link's callbacks come from its own thread and the
// transport's event thread and are posted here; the destructor stops the
// link first, so none arrives once the window and the lists go.
#pragma once

#include <QObject>
#include <filesystem>
#include <vector>

#include "client/app/client_window.h"
#include "client/client_config.h"
#include "client/client_session.h"
#include "client/server_link.h"

namespace vellora::client {

class ClientApp : public QObject, private SessionView {
    Q_OBJECT
  public:
    explicit ClientApp(const std::filesystem::path& dataDirectory);
    ~ClientApp() override;

    ClientWindow& window() { return window_; }

    // Shows the window, then connects.
    void start();

  signals:
    // The first attempt has ended and the stored lists are shown.
    void firstAttemptEnded(bool connected);

  private:
    void showHistory(std::vector<SongRow> rows) override;
    void showFavourites(std::vector<SongRow> rows) override;
    void showMessage(const std::string& text) override;
    ServerLink::Callbacks linkCallbacks();
    void joinWindow();

    const Result<ClientConfig> configRead_;
    const ClientConfig config_;
    ClientWindow window_;
    ClientSession session_;
    ServerLink link_;  // last member: stopped and gone first
};

}  // namespace vellora::client

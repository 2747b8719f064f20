/*
 * Builds the client from its data directory in member order: the config (or defaults when it
 * cannot be read), the window, the session and the link. The session sends song requests through a
 * function that forwards to link_, and shows lists and messages back through the SessionView
 * overrides at the end. joinWindow turns the window's signals into session calls. The link's
 * callbacks never touch the window directly; each posts a lambda that runs on this object's
 * thread.
 */
#include "client/app/client_app.h"

#include <QMetaObject>

#include "client/link_state.h"
#include "common/widgets/gbk_qstring.h"

namespace vellora::client {

namespace {

using SongList = ClientWindow::SongList;

// Any list other than History maps to Favourites; Results has no stored file.
ClientSession::StoredList storedList(SongList list) {
    return list == SongList::History ? ClientSession::StoredList::History
                                     : ClientSession::StoredList::Favourites;
}

// A config without a search service gives the window an empty host.
std::string serviceHost(const ClientConfig& config) {
    return config.searchService ? serviceHostText(*config.searchService) : std::string();
}

}  // namespace

// session_ is built before link_, so its send function must not run during construction. The
// lambda only reaches link_ when it is called.
ClientApp::ClientApp(const std::filesystem::path& dataDirectory)
    : configRead_(readClientConfig(dataDirectory)),
      config_(configRead_ ? *configRead_ : clientConfigFrom({})),
      window_(serviceHost(config_)),
      session_(
          dataDirectory,
          [this](std::string_view title, std::string_view address) {
              return link_.sendSongRequest(title, address);
          },
          *this),
      link_(config_.server, linkCallbacks()) {
    // The signals are joined in the constructor, before start() shows the window.
    joinWindow();
    if (!configRead_) {
        window_.showMessage(QStringLiteral("config.ini 读不出：") +
                            QString::fromStdString(configRead_.error()));
    }
}

ClientApp::~ClientApp() {
    link_.stop();
}

void ClientApp::start() {
    // Shown first, so the link's first posted state finds the window on screen.
    window_.show();
    link_.start();
}

ServerLink::Callbacks ClientApp::linkCallbacks() {
    // Posted events addressed to this object are dropped with it, and the
    // link reports nothing once stopped.
    auto post = [this](auto apply) {
        // With QueuedConnection, apply runs later in this object's event loop, not in the calling
        // thread.
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
    };
    return {
        .stateChanged =
            [this, post](LinkState state) {
                // state is captured by value, because the posted lambda runs after the callback
                // has returned.
                post([this, state] {
                    window_.setConnectionText(widgets::fromGbk(linkStateText(state)));
                });
            },
        .firstAttemptEnded =
            [this, post](bool connected) {
                post([this, connected] {
                    window_.setServerConnected(connected);
                    // The stored lists are loaded only here, after the first attempt, and the
                    // signal follows once they are shown.
                    session_.loadLists();
                    emit firstAttemptEnded(connected);
                });
            },
        .nowPlaying =
            [this, post](const std::string& title) {
                // title is copied into the lambda, since the reference does not outlive the
                // callback.
                post([this, title] { window_.setNowPlaying(widgets::fromGbk(title)); });
            },
    };
}

void ClientApp::joinWindow() {
    // window_.row gives an optional row, which the session receives as it is.
    connect(&window_, &ClientWindow::songActivated, this, [this](SongList list, int row) {
        if (list == SongList::Results) {
            session_.requestResult(window_.row(list, row));
        } else {
            session_.requestStored(window_.row(list, row));
        }
    });
    connect(&window_, &ClientWindow::addFavouriteChosen, this,
            [this](int row) { session_.addFavourite(window_.row(SongList::History, row)); });
    connect(&window_, &ClientWindow::removeRowChosen, this, [this](SongList list, int row) {
        session_.remove(storedList(list), window_.row(list, row));
    });
    connect(&window_, &ClientWindow::removeAllChosen, this, [this](SongList list) {
        std::vector<SongRow> shown;
        // Rows are read from 0 upward until row() returns nullopt, which collects every row the
        // list shows.
        for (int row = 0; std::optional<SongRow> song = window_.row(list, row); ++row) {
            shown.push_back(std::move(*song));
        }
        session_.removeAll(storedList(list), shown);
    });
    connect(&window_, &ClientWindow::serverAddressEntered, this,
            [this](const QString& address) { session_.setServerAddress(widgets::toGbk(address)); });
}

void ClientApp::showHistory(std::vector<SongRow> rows) {
    window_.setHistoryRows(std::move(rows));
}

void ClientApp::showFavourites(std::vector<SongRow> rows) {
    window_.setFavouriteRows(std::move(rows));
}

// Session texts are GBK; fromGbk turns them into the QString the window shows.
void ClientApp::showMessage(const std::string& text) {
    window_.showMessage(widgets::fromGbk(text));
}

}  // namespace vellora::client

// The client's request rules, headless: which columns a request sends, what
// enters the history, what the message part says, and the stored lists'
// edits as the window shows them and the files keep them.
#include "client/client_session.h"

#include <gtest/gtest.h>

#include "client/client_config.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"
#include "tests/support/temp_folder.h"

namespace vellora::client {
namespace {

using vellora::testing::TempFolder;
using List = ClientSession::StoredList;

struct Sent {
    std::string title;
    std::string address;
    bool operator==(const Sent&) const = default;
};

// Records what the session shows and sends; `connected` answers the sends.
struct Recorder : SessionView {
    std::optional<std::vector<SongRow>> history;
    std::optional<std::vector<SongRow>> favourites;
    std::vector<std::string> messages;
    std::vector<Sent> sent;
    bool connected = true;

    void showHistory(std::vector<SongRow> rows) override { history = std::move(rows); }
    void showFavourites(std::vector<SongRow> rows) override { favourites = std::move(rows); }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    ClientSession::SendRequest sender() {
        return [this](std::string_view title, std::string_view address) {
            sent.push_back({std::string(title), std::string(address)});
            return connected;
        };
    }
};

// A search result has the address in column 4 (url); a stored row in
// column 3 (lyrics). The other hidden columns hold decoys.
const SongRow kResult{"7", "t", "s", "lrc-decoy", "http://h/u.mp3", "pic-decoy"};
const SongRow kStored{"1", "t2", "s2", "http://h/2.mp3", "", ""};

std::vector<SongRow> stored(const SongListStore& store) {
    Result<std::vector<SongRow>> rows = store.load();
    if (!rows) throw std::runtime_error(rows.error());
    return *rows;
}

TEST(ClientSession, RequestsSendTheirListsColumnsAndSayWhenNotSent) {
    const std::string notSent = text::systemTexts().requestNotSent;
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        TempFolder folder;
        Recorder view;
        view.connected = connected;
        ClientSession session(folder.path(), view.sender(), view);
        SongLists lists(folder.path());

        // A search result: history row "n, title, singer, address", saved,
        // whether the request went out or not.
        session.requestResult(kResult);
        std::vector<SongRow> history{{"1", "t", "s", "http://h/u.mp3", "", ""}};
        EXPECT_EQ(view.history, history);
        EXPECT_EQ(stored(lists.history()), history);
        EXPECT_EQ(view.sent, (std::vector<Sent>{{"t", "http://h/u.mp3"}}));
        EXPECT_EQ(view.messages.back(), connected ? "" : notSent);

        // A history or favourites row: title and column 3; no history row.
        view.history.reset();
        session.requestStored(kStored);
        EXPECT_EQ(view.sent.back(), (Sent{"t2", "http://h/2.mp3"}));
        EXPECT_FALSE(view.history);
        EXPECT_EQ(stored(lists.history()), history);
        EXPECT_EQ(view.messages.back(), connected ? "" : notSent);
    }
}

TEST(ClientSession, NothingSelectedDoesNothing) {
    TempFolder folder;
    Recorder view;
    ClientSession session(folder.path(), view.sender(), view);
    session.requestResult(std::nullopt);
    session.requestStored(std::nullopt);
    session.addFavourite(std::nullopt);
    session.remove(List::History, std::nullopt);
    session.removeAll(List::Favourites, {});
    EXPECT_TRUE(view.sent.empty());
    EXPECT_FALSE(view.history || view.favourites);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(ClientSession, ListEditsAreShownAsSavedAndLoadBack) {
    TempFolder folder;
    Recorder view;
    ClientSession session(folder.path(), view.sender(), view);
    SongLists lists(folder.path());
    for (const char* title : {"a", "b", "c"}) {
        session.requestResult(SongRow{"", title, "s", "", std::string("u/") + title, ""});
    }
    ASSERT_EQ(view.history->size(), 3u);
    std::vector<SongRow> shown = *view.history;

    session.addFavourite(shown[1]);
    std::vector<SongRow> favourites{{"1", "b", "s", "u/b", "", ""}};
    EXPECT_EQ(view.favourites, favourites);
    EXPECT_EQ(stored(lists.favourites()), favourites);

    session.remove(List::History, shown[0]);
    EXPECT_EQ(view.history, (std::vector<SongRow>{shown[1], shown[2]}));
    // Another writer (vellora-cli request --history) adds a row meanwhile:
    // "删除全部" removes what the window showed and keeps that row.
    (void)lists.addHistoryRow("late", "s", "u/late");
    session.removeAll(List::History, {shown[1], shown[2]});
    std::vector<SongRow> left{{"3", "late", "s", "u/late", "", ""}};
    EXPECT_EQ(view.history, left);
    session.removeAll(List::Favourites, favourites);
    EXPECT_EQ(view.favourites, std::vector<SongRow>{});

    // A new session (a restart) shows the lists as saved.
    Recorder again;
    ClientSession restarted(folder.path(), again.sender(), again);
    restarted.loadLists();
    EXPECT_EQ(again.history, left);
    EXPECT_EQ(again.favourites, std::vector<SongRow>{});
    EXPECT_TRUE(again.messages.empty());
}

// A list that cannot be read or saved, and an address that cannot be
// written, are said in the message part; the request still goes out.
TEST(ClientSession, FailuresAreShownNotHidden) {
    TempFolder folder;
    // A directory where the history file belongs: it can be neither read
    // nor replaced.
    std::filesystem::create_directory(folder.path() / text::SystemFileNames::history);
    Recorder view;
    view.connected = false;
    ClientSession session(folder.path(), view.sender(), view);

    session.loadLists();
    EXPECT_FALSE(view.history);
    EXPECT_EQ(view.favourites, std::vector<SongRow>{});
    EXPECT_EQ(text::gbkToUtf8(view.messages.back()).rfind("已点歌曲读不出：", 0), 0u);

    session.requestResult(kResult);
    EXPECT_EQ(view.sent.size(), 1u);
    std::string message = text::gbkToUtf8(view.messages.back());
    EXPECT_EQ(message.rfind("已点歌曲未保存：", 0), 0u) << message;
    EXPECT_NE(message.find("；未连接，点歌未发送"), std::string::npos) << message;

    session.setServerAddress("box\r\nx");
    EXPECT_EQ(text::gbkToUtf8(view.messages.back()).rfind("服务器地址未保存：", 0), 0u);
    session.setServerAddress("box:9000");
    EXPECT_EQ(view.messages.back(), "");
    Result<ClientConfig> config = readClientConfig(folder.path());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->serverText, "box:9000");
}

}  // namespace
}  // namespace vellora::client

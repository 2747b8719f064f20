// ClientSession: what the client does when its listener acts in the window:
// requests, the two stored lists, "设置". The window adapts clicks to these
// calls and shows what comes back through a SessionView.
//
// - A search result requested: the song enters the history (title, singer,
//   and the result's address from column 4, stored in column 3) and the
//   history file is saved; then "点歌", the title and the address go to the
//   server. The history keeps the row even when the request cannot be sent.
// - A history or favourites row requested: its title (column 1) and address
//   (column 3) go to the server; the history is not extended.
// - A request that finds no connection says "未连接，点歌未发送".
// - No row (nothing selected) means nothing happens.
// - "加入收藏", "删除当前" and "删除全部" edit the files through SongLists
//   and show the lists as saved, rows that another writer added included.
// Every action first clears the message part, then shows what went wrong in
// it (a list that cannot be saved, a request not sent), so the message is
// always about the last action.
//
// Lives on the window's thread; every call blocks on the small list files.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/song_lists.h"

namespace vellora::client {

// What the session shows. Texts are GBK.
class SessionView {
  public:
    virtual ~SessionView() = default;
    virtual void showHistory(std::vector<SongRow> rows) = 0;
    virtual void showFavourites(std::vector<SongRow> rows) = 0;
    // The message part; empty clears it.
    virtual void showMessage(const std::string& text) = 0;
};

class ClientSession {
  public:
    // Sends "点歌", title, address (GBK); false when there is no connection
    // (ServerLink::sendSongRequest).
    using SendRequest = std::function<bool(std::string_view title, std::string_view address)>;
    enum class StoredList { History, Favourites };

    ClientSession(std::filesystem::path dataDirectory, SendRequest send, SessionView& view);

    // Shows both stored lists as they are in their files; the message part
    // changes only when one cannot be read.
    void loadLists();

    // A double-click on a search result: the address is SongRow::url.
    void requestResult(const std::optional<SongRow>& result);
    // A double-click on a history or favourites row: the address is
    // column 3, SongRow::lyrics.
    void requestStored(const std::optional<SongRow>& row);

    void addFavourite(const std::optional<SongRow>& historyRow);
    // "删除当前": `shown` as the window showed it.
    void remove(StoredList list, const std::optional<SongRow>& shown);
    // "删除全部": every row the window showed.
    void removeAll(StoredList list, const std::vector<SongRow>& shown);

    // "设置": the server's address for the next start (GBK, as typed).
    void setServerAddress(std::string_view address);

  private:
    void show(StoredList list, std::vector<SongRow> rows);
    // Shows the list as `rows` has it, or adds why it could not be saved.
    void showEdited(StoredList list, Result<std::vector<SongRow>> rows, std::string& message);
    void send(const SongRow& song, std::string_view address, std::string& message);
    const SongListStore& store(StoredList list) const;

    const std::filesystem::path dataDirectory_;
    const SongLists lists_;
    const SendRequest send_;
    SessionView& view_;
};

}  // namespace vellora::client

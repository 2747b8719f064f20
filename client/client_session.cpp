/*
 * Carries out the listener's actions. Each public method turns a selected or shown row into an
 * edit of the stored lists through SongLists, a request through the SendRequest function, or a
 * config write. It then hands the resulting rows and one GBK message to the SessionView. A failure
 * never aborts an action: showEdited and send append their reason to the message, joined by a
 * full-width semicolon, and showMessage receives it at the end, empty when all went well.
 */
#include "client/client_session.h"

#include "client/client_config.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"

namespace vellora::client {

namespace {

const char* listName(ClientSession::StoredList list) {
    return list == ClientSession::StoredList::History ? "已点歌曲" : "收藏歌曲";
}

// Adds `why` (UTF-8) after what failed, to the action's message (GBK).
void addProblem(std::string& message, std::string_view what, std::string_view why) {
    // Joins problems so one message can report several, e.g. an unsaved history and then an unsent
    // request give "已点歌曲未保存：why；" followed by the not-sent text.
    if (!message.empty()) message += text::utf8ToGbk("；");
    message += text::utf8ToGbk(std::string(what) + "：" + std::string(why));
}

}  // namespace

ClientSession::ClientSession(std::filesystem::path dataDirectory, SendRequest send,
                             SessionView& view)
    : dataDirectory_(std::move(dataDirectory)),
      lists_(dataDirectory_),
      send_(std::move(send)),
      view_(view) {}

void ClientSession::loadLists() {
    std::string message;
    // Each list loads on its own, so one that cannot be read still lets the other show.
    for (StoredList list : {StoredList::History, StoredList::Favourites}) {
        Result<std::vector<SongRow>> rows = store(list).load();
        if (rows) {
            show(list, std::move(*rows));
        } else {
            addProblem(message, std::string(listName(list)) + "读不出", rows.error());
        }
    }
    // Not an action of the listener's: a message already shown stays.
    if (!message.empty()) view_.showMessage(message);
}

void ClientSession::requestResult(const std::optional<SongRow>& result) {
    // With nothing selected it returns without touching the message part.
    if (!result) return;
    std::string message;
    // The history keeps the song even when the request cannot go out.
    showEdited(StoredList::History,
               lists_.addHistoryRow(result->title, result->singer, result->url), message);
    // The request goes out after the history edit, so the message names a save failure before a
    // missed send.
    send(*result, result->url, message);
    view_.showMessage(message);
}

void ClientSession::requestStored(const std::optional<SongRow>& row) {
    if (!row) return;
    std::string message;
    // Stored rows keep their address in the lyrics field (column 3), so that is what goes to the
    // server; the history is left as it is.
    send(*row, row->lyrics, message);
    view_.showMessage(message);
}

void ClientSession::addFavourite(const std::optional<SongRow>& historyRow) {
    if (!historyRow) return;
    std::string message;
    showEdited(StoredList::Favourites, lists_.addFavourite(historyRow), message);
    view_.showMessage(message);
}

void ClientSession::remove(StoredList list, const std::optional<SongRow>& shown) {
    if (!shown) return;
    std::string message;
    showEdited(list, store(list).remove(*shown), message);
    view_.showMessage(message);
}

void ClientSession::removeAll(StoredList list, const std::vector<SongRow>& shown) {
    // An empty list returns at once, before any message is shown, so an earlier message stays.
    if (shown.empty()) return;
    std::string message;
    showEdited(list, store(list).removeAll(shown), message);
    view_.showMessage(message);
}

void ClientSession::setServerAddress(std::string_view address) {
    std::string message;
    if (Status written = writeServerAddress(dataDirectory_, address); !written) {
        addProblem(message, "服务器地址未保存", written.error());
    }
    // Called on success too: the empty message then clears the part.
    view_.showMessage(message);
}

void ClientSession::show(StoredList list, std::vector<SongRow> rows) {
    if (list == StoredList::History) {
        view_.showHistory(std::move(rows));
    } else {
        view_.showFavourites(std::move(rows));
    }
}

// On failure show() is not called, so the window keeps the rows it had and only the reason is
// added.
void ClientSession::showEdited(StoredList list, Result<std::vector<SongRow>> rows,
                               std::string& message) {
    if (rows) {
        show(list, std::move(*rows));
    } else {
        addProblem(message, std::string(listName(list)) + "未保存", rows.error());
    }
}

void ClientSession::send(const SongRow& song, std::string_view address, std::string& message) {
    // A delivered request adds nothing, so the message stays empty when every step worked.
    if (send_(song.title, address)) return;
    if (!message.empty()) message += text::utf8ToGbk("；");
    message += text::systemTexts().requestNotSent;
}

const SongListStore& ClientSession::store(StoredList list) const {
    return list == StoredList::History ? lists_.history() : lists_.favourites();
}

}  // namespace vellora::client

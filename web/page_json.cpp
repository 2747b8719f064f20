/*
 * Turns queue rows, the playing song, positions and search pages into the compact JSON strings the
 * page reads, and frames them as event-stream events. Queue JSON is built once per change and
 * split around each row's "mine" value, so forGuest only splices in true or false per guest
 * instead of serialising again. Queue cells are converted from GBK, and all texts are cut to
 * kMostTextCharacters characters.
 */
#include "web/page_json.h"

#include <nlohmann/json.hpp>

#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"
#include "common/text/utf8.h"
#include "web/song_address.h"

namespace vellora::web {
namespace {

using nlohmann::json;

// Texts are valid UTF-8 by now; a stray byte is replaced, never thrown at.
std::string dumped(const json& value) {
    // Indent -1 gives one line with no newlines, which eventText's single data line needs.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string cutUtf8(std::string_view utf8) {
    size_t at = 0;
    for (size_t characters = 0; at < utf8.size() && characters < kMostTextCharacters;
         ++characters) {
        std::optional<text::Utf8Character> c = text::decodeUtf8Character(utf8.substr(at));
        // An undecodable byte counts as one character of one byte, so the cut always advances. For
        // example, 100 three-byte characters are cut after 240 bytes.
        at += c ? c->length : 1;
    }
    return std::string(utf8.substr(0, at));
}

json seconds(std::optional<double> value) {
    return value ? json(*value) : json(nullptr);
}

}  // namespace

std::string pageText(std::string_view gbk) {
    return cutUtf8(text::gbkToUtf8(gbk));
}

std::string QueueJson::forGuest(std::string_view guest) const {
    std::string text = pieces.front();
    for (size_t i = 0; i < owners.size(); ++i) {
        // An empty guest owns nothing, even a row whose owner is empty.
        text += !guest.empty() && owners[i] == guest ? "true" : "false";
        text += pieces[i + 1];
    }
    return text;
}

bool QueueJson::hasOwner(std::string_view guest) const {
    if (guest.empty()) return false;
    for (const std::string& owner : owners) {
        if (owner == guest) return true;
    }
    return false;
}

QueueJson queueJson(const server::RequestQueue::Head& head, const DurationOf& durationOf) {
    const text::SystemTexts& texts = text::systemTexts();
    QueueJson queue;
    std::string piece = "\"queue\":[";
    for (const server::ListedRow& row : head.rows) {
        const std::string& state = row.cells[server::kColumnState];
        json object = {
            {"id", row.id},
            {"title", pageText(row.cells[server::kColumnTitle])},
            {"requester", pageText(row.cells[server::kColumnRequester])},
            {"state", state == texts.playing ? "playing" : "waiting"},
            {"duration", seconds(durationOf(row.cells[server::kColumnAddress]))},
        };
        std::string text = dumped(object);
        text.pop_back();  // the closing brace: "mine" comes last
        if (&row != &head.rows.front()) piece += ',';
        piece += text + ",\"mine\":";
        queue.pieces.push_back(std::move(piece));
        queue.owners.push_back(row.owner);
        // Each row's closing brace opens the next piece. With two rows the pieces are
        // '"queue":[{...,"mine":', '},{...,"mine":' and '}],"queueLength":N'; with no rows there
        // is one piece and no owner.
        piece = "}";
    }
    // rowCount is the whole queue's length, which may exceed the rows sent.
    piece += "],\"queueLength\":" + std::to_string(head.rowCount);
    queue.pieces.push_back(std::move(piece));
    return queue;
}

std::string playingJson(const std::optional<PlayingSong>& playing) {
    if (!playing) return "null";
    return dumped({{"id", playing->id},
                   {"title", pageText(playing->title)},
                   {"requester", pageText(playing->requester)},
                   {"position", seconds(playing->position)},
                   {"duration", seconds(playing->duration)},
                   {"pic", playing->pic ? json(*playing->pic) : json(nullptr)}});
}

std::string positionJson(std::optional<double> position, std::optional<double> duration) {
    return dumped({{"position", seconds(position)}, {"duration", seconds(duration)}});
}

std::string searchJson(const library::SongIndex::Page& songs, int page) {
    json list = json::array();
    for (const library::Song* song : songs) {
        std::optional<std::string> cover = songCover(*song);
        list.push_back(
            {{"id", song->id},
             {"title", cutUtf8(song->title)},
             {"singer", cutUtf8(song->artist)},
             {"duration", song->durationMs > 0 ? json(song->durationMs / 1000.0) : json(nullptr)},
             {"pic", cover ? json(*cover) : json(nullptr)}});
    }
    return dumped({{"songs", list}, {"page", page}});
}

std::string errorJson(std::string_view text) {
    return dumped({{"error", text}});
}

std::string eventText(std::string_view name, std::string_view data) {
    std::string text;
    // The 16 covers the fixed text: seven bytes of "event: ", seven of "\ndata: " and two of the
    // closing newlines.
    text.reserve(name.size() + data.size() + 16);
    text.append("event: ").append(name).append("\ndata: ").append(data).append("\n\n");
    return text;
}

}  // namespace vellora::web

// The JSON the web page reads: the playing song, the queue, the position
// and search results, as the API and its event stream send them.
//
// Texts of the queue are GBK (as clients sent them) and go out as UTF-8,
// each cut to kMostTextCharacters characters: a title is anyone's text, and
// a phone shows one line of it. Seconds are numbers; an unknown one is null.
//
// Pure functions and plain values; thread-safe.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/song_index.h"
#include "server/core/request_queue.h"

namespace vellora::web {

inline constexpr size_t kMostTextCharacters = 80;

// A queue cell (GBK) as the page shows it: UTF-8, cut.
std::string pageText(std::string_view gbk);

// The song's length for a row's address, when it is known.
using DurationOf = std::function<std::optional<double>(std::string_view address)>;

// The queue's members of the state ("queue": [...], "queueLength": N), made
// once for every guest: each row's "mine" is filled in per guest.
struct QueueJson {
    std::vector<std::string> pieces;  // the text around the rows' "mine" values
    std::vector<std::string> owners;  // each row's owner, in order
    // The members for `guest` (empty: nothing is theirs).
    std::string forGuest(std::string_view guest) const;
    bool hasOwner(std::string_view guest) const;
};
QueueJson queueJson(const server::RequestQueue::Head& head, const DurationOf& durationOf);

// The song that plays, as "playing" shows it.
struct PlayingSong {
    server::RowId id = 0;
    std::string title;      // GBK
    std::string requester;  // GBK
    std::optional<double> position;
    std::optional<double> duration;
    std::optional<std::string> pic;  // where its cover is served
};
// The "playing" object, or null.
std::string playingJson(const std::optional<PlayingSong>& playing);
// The "position" event's object.
std::string positionJson(std::optional<double> position, std::optional<double> duration);
// GET /api/search's reply.
std::string searchJson(const library::SongIndex::Page& songs, int page);
// {"error": text}
std::string errorJson(std::string_view text);
// One event of an event stream: its name and one line of data.
std::string eventText(std::string_view name, std::string_view data);

}  // namespace vellora::web

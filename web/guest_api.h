// GuestApi: the guests' web page and its JSON API, answered on the
// library's HTTP port:
//   GET  /, /app.js, /app.css, /icon.svg   the page (page_assets.h)
//   GET  /api/state                        the playing song and the queue
//   GET  /api/search?q=NAME&page=N         ten songs of the library a page
//   POST /api/requests {"song", "name"}    queues a library song: 201
//   POST /api/skip {"id"}                  the operator's "切歌"   (operator
//   POST /api/remove {"id"}                removes a row           key needed)
//   GET  /api/events                       the live state, as an event stream
// Bad input gets a 4xx with {"error": "..."}, in Chinese, for the page to
// show.
//
// A guest asks for a song of the library by its id, never by an address, so
// the player never opens what a guest typed. A guest is known by the id in
// the cookie that the page's first load gives the browser, and may have at
// most maxWaiting rows waiting. That is a rule of fairness for the honest
// crowd, not a wall: a script can fetch new cookies, and the queue's own
// caps bound what it can fill.
//
// Skip and remove change the queue by row id on the main thread, where the
// tick also changes it: the tick's look-up of the playing row and its
// removal cannot be split by them.
//
// Threads: answer() runs on the I/O threads, several at once; it does not
// block. The rest is set up on the owner's thread before the HTTP side runs.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "library/http_exchange.h"
#include "library/song_index.h"
#include "server/core/request_queue.h"
#include "web/event_hub.h"
#include "web/guest_feed.h"

namespace vellora::web {

class GuestApi {
  public:
    struct Settings {
        size_t maxWaiting = 3;
        std::string operatorKey;  // empty: nobody may skip or remove
    };
    // Runs a job on the jukebox's main thread, soon; it may drop jobs once
    // the jukebox stops.
    using RunOnMainThread = std::function<void(std::function<void()>)>;

    GuestApi(server::RequestQueue& queue, GuestFeed::IndexSource index,
             std::shared_ptr<EventHub> hub, std::shared_ptr<GuestFeed> feed, Settings settings,
             RunOnMainThread runOnMainThread);

    // The handler for the HTTP side.
    library::HttpHandler handler();

  private:
    std::optional<library::HttpReply> answer(const library::HttpRequest& request) const;
    library::HttpReply state(const std::string& guest) const;
    library::HttpReply search(std::string_view query) const;
    library::HttpReply request(const library::HttpRequest& request, const std::string& guest) const;
    library::HttpReply operatorAction(const library::HttpRequest& request, bool skip) const;

    server::RequestQueue& queue_;
    GuestFeed::IndexSource index_;
    std::shared_ptr<EventHub> hub_;
    std::shared_ptr<GuestFeed> feed_;
    Settings settings_;
    RunOnMainThread runOnMainThread_;
};

}  // namespace vellora::web

// EventHub: the guests' open event streams (GET /api/events), and the
// latest state that a new stream starts with.
//
// Publishing never waits for a browser: each stream keeps, per kind of
// event, only the latest one it has not sent yet ("playing", "queue",
// "position", keep-alive), and its connection takes them when it can. Every
// event carries a whole state, so a slow phone skips what it missed and
// shows the newest; what a stream holds is bounded by one event of each
// kind, shared between all streams. A queue event is made once for all:
// only a guest whose rows it lists gets a copy of its own, with "mine" set.
//
// Thread-safe: publish from any thread; streams are opened on I/O threads
// and driven on their connections' strands. One mutex guards the list of
// streams and the latest state; each stream has its own for what it holds.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "library/http_exchange.h"
#include "web/page_json.h"

namespace vellora::web {

class EventHub : public std::enable_shared_from_this<EventHub> {
  public:
    // A browser that holds a stream open, for the "在线" page.
    struct Viewer {
        std::string peer;  // its address
        std::chrono::system_clock::time_point since;
    };

    // A stream for `guest` (empty for none) at `peer`, which starts with the
    // latest "playing" and "queue" events.
    std::shared_ptr<library::HttpEventStream> open(std::string guest, std::string peer);

    // `data` is the event's JSON.
    void publishPlaying(const std::string& data);
    void publishQueue(std::shared_ptr<const QueueJson> queue);
    void publishPosition(const std::string& data);
    // A comment line, so that a stream idle for long is known to be alive
    // (or found dead) on both ends.
    void keepAlive();

    std::vector<Viewer> viewers() const;
    size_t streamCount() const;

  private:
    class Stream;
    // A queue event as streams take it: the text for a guest whose rows it
    // does not list, made once, and the members to make another's from.
    struct QueueEvent {
        std::shared_ptr<const std::string> common;
        std::shared_ptr<const QueueJson> queue;
    };
    std::vector<std::shared_ptr<Stream>> streams() const;
    void remove(const Stream* stream);

    mutable std::mutex mutex_;  // guards streams_, latestPlaying_ and latestQueue_
    std::vector<std::shared_ptr<Stream>> streams_;
    std::shared_ptr<const std::string> latestPlaying_;
    QueueEvent latestQueue_;
};

}  // namespace vellora::web

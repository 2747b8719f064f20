// GuestFeed: keeps the guests' pages up to date. It watches the request
// queue and the player's position and publishes the state through the
// EventHub: the queue whenever it changed, a burst of changes merged into
// at most one event every kQueueEventGap, a change of the playing song at
// once (both "playing" and "queue"), and the position once a second.
//
// Threads: the queue's listener runs on whichever thread changed the queue,
// under the queue's lock: it only posts. The feed's own work runs on a
// strand of the program's io_context. tellPosition() is for the main thread
// after each tick; it posts too. playing() may be called from any thread.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "library/song_index.h"
#include "server/core/request_queue.h"
#include "web/event_hub.h"

namespace vellora::web {

class GuestFeed : public std::enable_shared_from_this<GuestFeed> {
  public:
    static constexpr std::chrono::milliseconds kQueueEventGap{250};
    // Rows of the queue that the page is sent; a phone shows the head of a
    // long queue, and every event goes to every open page.
    static constexpr size_t kMostRowsSent = 100;
    // Without a song playing, a comment keeps idle streams known alive.
    static constexpr int kTicksPerKeepAlive = 15;

    using IndexSource = std::function<std::shared_ptr<const library::SongIndex>()>;

    GuestFeed(boost::asio::io_context& io, server::RequestQueue& queue,
              std::shared_ptr<EventHub> hub, IndexSource index);

    // Subscribes to the queue and publishes its state. Once, on the owner's
    // thread.
    void start();
    // Ends the timer's wait; later changes publish nothing. Before the
    // io_context stops.
    void stop();

    // The player's position and the song's length, when known; called once
    // a second.
    void tellPosition(std::optional<double> position, std::optional<double> duration);

    // The "playing" object as last published.
    std::string playing() const;

  private:
    void changed(const server::QueueChange& change);
    void scheduleFlush();
    void flush();
    void publishPlaying();

    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::steady_timer flushTimer_;
    server::RequestQueue& queue_;
    std::shared_ptr<EventHub> hub_;
    IndexSource index_;

    // Set by the queue's listener, cleared by the flush that reads the queue.
    std::atomic<bool> flushPosted_{false};
    std::atomic<bool> playingChanged_{false};
    std::atomic<bool> stopped_{false};

    // On the strand.
    bool flushWaiting_ = false;
    std::chrono::steady_clock::time_point lastFlush_;
    std::optional<PlayingSong> playing_;
    int idleTicks_ = 0;

    mutable std::mutex playingMutex_;  // guards playingJson_
    std::string playingJson_ = "null";
};

}  // namespace vellora::web

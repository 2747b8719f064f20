// SchedulerClock: binds the jukebox core to Qt's event loop on the main
// thread. Every 1000 ms it has the player check its progress, ticks the
// playback scheduler and tells the guests' pages the position; it has the
// player's events and the web API's jobs handled on the main thread: mpv's
// wakeups arrive on mpv's threads and the jobs on the I/O threads, and both
// are only posted from there.
//
// A request that arrives while nothing plays need not wait for the next
// second: a row appended to the queue asks the main thread for an early
// tick, which ticks the scheduler at once if the player stands stopped (the
// same tick, the regular timer untouched). The queue's listener runs on the
// appending thread under the queue's lock, so it only puts into an
// OwnerInbox; a burst of appends costs one early tick. While a song plays
// the listener does not even wake the main thread: it reads the player's
// state as the main thread last noted it (after each tick and each batch of
// the player's events). A song that ends just as a row arrives may leave
// that row to the regular tick.
//
// Lives on the main thread. Destroy it after JukeboxServer::stop(), which
// silences the player's wakeups; the queue may outlive it (the destructor
// closes the inbox, after which the queue's listener does nothing).
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

#include "common/base/owner_inbox.h"
#include "server/jukebox_server.h"

namespace vellora::server {

class SchedulerClock : public QObject {
    Q_OBJECT
  public:
    static constexpr int kTickMilliseconds = 1000;

    // Call before server.start(), so the player is created with the wakeup in place.
    explicit SchedulerClock(JukeboxServer& server, QObject* parent = nullptr);
    ~SchedulerClock() override;

    void start() { timer_.start(kTickMilliseconds); }
    void stop() { timer_.stop(); }
    // The timer itself, a child of the clock: the window names it "时钟1".
    QTimer& timer() { return timer_; }

  private:
    struct RowAppended {};
    // Shared with the queue's listener, which outlives the clock.
    struct EarlyTick {
        explicit EarlyTick(OwnerInbox<RowAppended>::Wake wake) : appended(std::move(wake)) {}
        OwnerInbox<RowAppended> appended;
        std::atomic<bool> playerStopped{true};  // written on the main thread only
    };

    void tickIfStopped();
    void notePlayState();

    JukeboxServer& server_;
    QTimer timer_;
    std::shared_ptr<EarlyTick> early_;
};

}  // namespace vellora::server

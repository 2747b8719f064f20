// SchedulerClock: binds the jukebox core to Qt's event loop on the main
// thread. Every 1000 ms it has the player check its progress and ticks the
// playback scheduler; it has the player's events handled on the main thread:
// mpv's wakeups arrive on mpv's threads and are only posted from there.
//
// A request that arrives while nothing plays need not wait for the next
// second: a row appended to the queue asks the main thread for an early
// tick, which ticks the scheduler at once if the player stands stopped (the
// same tick, the regular timer untouched). The queue's listener runs on the
// appending thread under the queue's lock, so it only puts into an
// OwnerInbox; a burst of appends costs one early tick.
//
// Lives on the main thread. Destroy it after JukeboxServer::stop(), which
// silences the player's wakeups; the queue may outlive it (the destructor
// closes the inbox, after which the queue's listener does nothing).
#pragma once

#include <QObject>
#include <QTimer>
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

    void tickIfStopped();

    JukeboxServer& server_;
    QTimer timer_;
    // Shared with the queue's listener, which outlives the clock.
    std::shared_ptr<OwnerInbox<RowAppended>> appended_;
};

}  // namespace vellora::server

// SchedulerClock: binds the jukebox core to Qt's event loop on the main
// thread. Every 1000 ms it has the player check its progress and ticks the
// playback scheduler; it has the player's events handled on the main thread:
// mpv's wakeups arrive on mpv's threads and are only posted from there.
//
// Lives on the main thread. Destroy it after JukeboxServer::stop(), which
// silences the player's wakeups.
#pragma once

#include <QObject>
#include <QTimer>

#include "server/jukebox_server.h"

namespace vellora::server {

class SchedulerClock : public QObject {
    Q_OBJECT
  public:
    static constexpr int kTickMilliseconds = 1000;

    // Call before server.start(), so the player is created with the wakeup in place.
    explicit SchedulerClock(JukeboxServer& server, QObject* parent = nullptr);

    void start() { timer_.start(kTickMilliseconds); }
    void stop() { timer_.stop(); }
    // The timer itself, a child of the clock: the window names it "时钟1".
    QTimer& timer() { return timer_; }

  private:
    JukeboxServer& server_;
    QTimer timer_;
};

}  // namespace vellora::server

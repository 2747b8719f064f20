#include "server/app/scheduler_clock.h"

namespace vellora::server {

SchedulerClock::SchedulerClock(JukeboxServer& server) : server_(server) {
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A stalled song ends here, so that this very tick starts the next one.
        server_.player().checkProgress();
        server_.scheduler().tick();
    });
    server_.player().setWakeupCallback([this] {
        QMetaObject::invokeMethod(
            this, [this] { server_.player().processEvents(); }, Qt::QueuedConnection);
    });
}

}  // namespace vellora::server

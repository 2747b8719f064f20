#include "server/app/scheduler_clock.h"

namespace vellora::server {

SchedulerClock::SchedulerClock(JukeboxServer& server, QObject* parent)
    : QObject(parent), server_(server) {
    // A member with a parent is safe: it is destroyed, and leaves its parent's
    // children, before QObject's destructor deletes the remaining children.
    timer_.setParent(this);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A stalled song ends here, so that this very tick starts the next one.
        server_.player().checkProgress();
        server_.scheduler().tick();
        server_.tellGuestsPosition();
        notePlayState();
    });
    server_.setMainThreadWake([this] {
        QMetaObject::invokeMethod(
            this, [this] { server_.runMainThreadJobs(); }, Qt::QueuedConnection);
    });
    server_.player().setWakeupCallback([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                server_.player().processEvents();
                notePlayState();
            },
            Qt::QueuedConnection);
    });
    early_ = std::make_shared<EarlyTick>([this] {
        QMetaObject::invokeMethod(this, &SchedulerClock::tickIfStopped, Qt::QueuedConnection);
    });
    server_.queue().subscribe([early = early_](const QueueChange& change) {
        if (change.kind == QueueChange::Kind::RowAppended && early->playerStopped) {
            early->appended.put(RowAppended{});
        }
    });
}

SchedulerClock::~SchedulerClock() {
    early_->appended.close();
}

void SchedulerClock::tickIfStopped() {
    (void)early_->appended.take();
    if (server_.player().playState() == PlayState::Stopped) server_.scheduler().tick();
    notePlayState();
}

void SchedulerClock::notePlayState() {
    early_->playerStopped = server_.player().playState() == PlayState::Stopped;
}

}  // namespace vellora::server

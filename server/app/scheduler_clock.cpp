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
    });
    server_.player().setWakeupCallback([this] {
        QMetaObject::invokeMethod(
            this, [this] { server_.player().processEvents(); }, Qt::QueuedConnection);
    });
    appended_ = std::make_shared<OwnerInbox<RowAppended>>([this] {
        QMetaObject::invokeMethod(this, &SchedulerClock::tickIfStopped, Qt::QueuedConnection);
    });
    server_.queue().subscribe([inbox = appended_](const QueueChange& change) {
        if (change.kind == QueueChange::Kind::RowAppended) inbox->put(RowAppended{});
    });
}

SchedulerClock::~SchedulerClock() {
    appended_->close();
}

void SchedulerClock::tickIfStopped() {
    (void)appended_->take();
    if (server_.player().playState() == PlayState::Stopped) server_.scheduler().tick();
}

}  // namespace vellora::server

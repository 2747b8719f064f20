/*
 * Fans out server-sent event texts to every open stream. Each publish builds its event text once,
 * records playing and queue events as the latest state under the hub mutex, then offers the text
 * to a copy of the stream list without holding that mutex. A Stream keeps one pending event per
 * kind and calls its connection's wake at most once until take() runs; take() hands them over as
 * playing, queue, position, keep-alive. A stream removes itself from the hub when its connection
 * closes, through a weak pointer that skips a hub already gone.
 */
#include "web/event_hub.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace vellora::web {
namespace {

const std::shared_ptr<const std::string>& keepAliveText() {
    // One shared text serves every stream; a line starting with ':' is an event-stream comment.
    static const auto text = std::make_shared<const std::string>(":\n\n");
    return text;
}

}  // namespace

// One browser's stream: the latest event of each kind that it has not taken.
class EventHub::Stream : public library::HttpEventStream {
  public:
    Stream(std::weak_ptr<EventHub> hub, std::string guest, std::string peer)
        : hub_(std::move(hub)),
          guest_(std::move(guest)),
          viewer_{std::move(peer), std::chrono::system_clock::now()} {}

    const Viewer& viewer() const { return viewer_; }

    void open(std::function<void()> wake) override {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

    std::vector<std::shared_ptr<const std::string>> take() override {
        std::shared_ptr<const std::string> playing, position, keepAlive;
        QueueEvent queue;
        {
            std::lock_guard lock(mutex_);
            playing = std::move(playing_);
            // exchange leaves queue_ empty, so the next take() does not send the same queue again.
            queue = std::exchange(queue_, {});
            position = std::move(position_);
            keepAlive = std::move(keepAlive_);
            // Cleared under the lock, so the next offer after this take() wakes the connection
            // again.
            waking_ = false;
        }
        std::vector<std::shared_ptr<const std::string>> texts;
        if (playing) texts.push_back(std::move(playing));
        if (queue.queue) {
            // Only a guest who owns a listed row gets a text of its own with "mine" set; everyone
            // else shares the common text.
            texts.push_back(queue.queue->hasOwner(guest_)
                                ? std::make_shared<const std::string>(
                                      eventText("queue", "{" + queue.queue->forGuest(guest_) + "}"))
                                : std::move(queue.common));
        }
        if (position) texts.push_back(std::move(position));
        if (keepAlive) texts.push_back(std::move(keepAlive));
        return texts;
    }

    void closed() override {
        // When the hub is already destroyed, lock() gives null and nothing is removed.
        if (std::shared_ptr<EventHub> hub = hub_.lock()) hub->remove(this);
    }

    // Each replaces the event of its kind not yet taken, and wakes the
    // connection unless a wake is under way already.
    void offerPlaying(std::shared_ptr<const std::string> text) {
        offer([&] { playing_ = std::move(text); });
    }
    void offerQueue(QueueEvent event) {
        offer([&] { queue_ = std::move(event); });
    }
    void offerPosition(std::shared_ptr<const std::string> text) {
        offer([&] { position_ = std::move(text); });
    }
    void offerKeepAlive() {
        offer([&] { keepAlive_ = keepAliveText(); });
    }

  private:
    void offer(const std::function<void()>& set) {
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex_);
            set();
            // wake_ stays empty until open(), so offers before that only store; while waking_ is
            // set, later offers only replace what waits.
            if (!waking_ && wake_) {
                waking_ = true;
                wake = wake_;
            }
        }
        // Outside the lock: the wake posts to the connection's strand.
        if (wake) wake();
    }

    const std::weak_ptr<EventHub> hub_;
    const std::string guest_;
    const Viewer viewer_;

    std::mutex mutex_;  // guards every member below
    std::function<void()> wake_;
    bool waking_ = false;  // a wake is under way: the connection will take()
    std::shared_ptr<const std::string> playing_;
    QueueEvent queue_;
    std::shared_ptr<const std::string> position_;
    std::shared_ptr<const std::string> keepAlive_;
};

std::shared_ptr<library::HttpEventStream> EventHub::open(std::string guest, std::string peer) {
    // weak_from_this needs the hub to be owned by a shared_ptr.
    auto stream = std::make_shared<Stream>(weak_from_this(), std::move(guest), std::move(peer));
    std::lock_guard lock(mutex_);
    // Not opened yet, so these wake nobody: the connection takes them first.
    if (latestPlaying_) stream->offerPlaying(latestPlaying_);
    if (latestQueue_.queue) stream->offerQueue(latestQueue_);
    // Offering the latest state and adding the stream under one lock means a publish either set
    // its state before (and the stream gets it here) or copies the list after (and offers it
    // again, which only replaces).
    streams_.push_back(stream);
    return stream;
}

void EventHub::publishPlaying(const std::string& data) {
    auto text = std::make_shared<const std::string>(eventText("playing", data));
    {
        std::lock_guard lock(mutex_);
        latestPlaying_ = text;
    }
    for (const auto& stream : streams()) stream->offerPlaying(text);
}

void EventHub::publishQueue(std::shared_ptr<const QueueJson> queue) {
    QueueEvent event{
        std::make_shared<const std::string>(eventText("queue", "{" + queue->forGuest({}) + "}")),
        std::move(queue)};
    {
        std::lock_guard lock(mutex_);
        latestQueue_ = event;
    }
    for (const auto& stream : streams()) stream->offerQueue(event);
}

void EventHub::publishPosition(const std::string& data) {
    auto text = std::make_shared<const std::string>(eventText("position", data));
    // Position is not kept as latest state, so a new stream gets none until the next publish.
    for (const auto& stream : streams()) stream->offerPosition(text);
}

void EventHub::keepAlive() {
    for (const auto& stream : streams()) stream->offerKeepAlive();
}

std::vector<EventHub::Viewer> EventHub::viewers() const {
    std::vector<Viewer> viewers;
    for (const auto& stream : streams()) viewers.push_back(stream->viewer());
    return viewers;
}

size_t EventHub::streamCount() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

// A copy, so offers run without the hub mutex and take only each stream's own.
std::vector<std::shared_ptr<EventHub::Stream>> EventHub::streams() const {
    std::lock_guard lock(mutex_);
    return streams_;
}

void EventHub::remove(const Stream* stream) {
    std::lock_guard lock(mutex_);
    // Matched by raw pointer, since closed() passes this.
    std::erase_if(streams_, [stream](const auto& s) { return s.get() == stream; });
}

}  // namespace vellora::web

/*
 * Keeps a published snapshot of the queue and the playing song in step with the request queue. The
 * queue's listener only sets flags and posts work to the strand. There, scheduleFlush either
 * flushes at once or arms one timer until kQueueEventGap after the last flush, and flush reads the
 * head of the queue and publishes it through the hub. flushPosted_ and playingChanged_ are shared
 * between the listener's thread and the strand; the rest lives on the strand, except playingJson_,
 * which sits under its mutex for playing(). start must run before changes are seen, and stop
 * silences later flushes.
 */
#include "web/guest_feed.h"

#include <boost/asio/post.hpp>

#include "common/text/system_texts.h"
#include "web/song_address.h"

namespace vellora::web {

GuestFeed::GuestFeed(boost::asio::io_context& io, server::RequestQueue& queue,
                     std::shared_ptr<EventHub> hub, IndexSource index)
    : strand_(boost::asio::make_strand(io)),
      flushTimer_(strand_),
      queue_(queue),
      hub_(std::move(hub)),
      index_(std::move(index)) {}

void GuestFeed::start() {
    // The listener outlives the feed (listeners live as long as the queue),
    // so it holds the feed weakly.
    queue_.subscribe([weak = weak_from_this()](const server::QueueChange& change) {
        if (std::shared_ptr<GuestFeed> feed = weak.lock()) feed->changed(change);
    });
    // Marked as posted first, so changes that land before this first flush do not post a second
    // one.
    flushPosted_ = true;
    boost::asio::post(strand_, [self = shared_from_this()] { self->flush(); });
}

void GuestFeed::stop() {
    stopped_ = true;
    // The timer is only touched on the strand, so its cancel is posted there, while stopped_ takes
    // effect at once.
    boost::asio::post(strand_, [self = shared_from_this()] { self->flushTimer_.cancel(); });
}

void GuestFeed::changed(const server::QueueChange& change) {
    using Kind = server::QueueChange::Kind;
    // A cleared queue, any changed cell or the removal of the playing row may change the playing
    // song, so these skip the gap.
    bool playing = change.kind == Kind::AllRemoved || change.kind == Kind::CellChanged ||
                   (change.kind == Kind::RowRemoved &&
                    change.cells[server::kColumnState] == text::systemTexts().playing);
    if (playing) playingChanged_ = true;
    // A flush posted or waiting covers this change too, unless it must go
    // out at once and the flush waits for its turn.
    if (!flushPosted_.exchange(true) || playing) {
        boost::asio::post(strand_, [self = shared_from_this()] { self->scheduleFlush(); });
    }
}

void GuestFeed::scheduleFlush() {
    if (stopped_) return;
    // Example: with the last flush at t=0 and a change at t=100 ms, due is 250 ms and the timer
    // waits 150 ms. Further changes until then ride along.
    auto due = lastFlush_ + kQueueEventGap;
    // A song that starts or goes is told at once, whatever waits.
    bool atOnce = playingChanged_ || std::chrono::steady_clock::now() >= due;
    if (flushWaiting_) {
        if (!atOnce) return;
        // The cancelled wait ends with operation_aborted and so leaves flushWaiting_ alone; it is
        // cleared here instead.
        flushTimer_.cancel();
        flushWaiting_ = false;
    }
    if (atOnce) return flush();
    flushWaiting_ = true;
    flushTimer_.expires_at(due);
    flushTimer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
        if (error == boost::asio::error::operation_aborted) return;
        self->flushWaiting_ = false;
        if (!self->stopped_) self->flush();
    });
}

void GuestFeed::flush() {
    // Cleared before the queue is read: a change made after this posts again.
    flushPosted_ = false;
    playingChanged_ = false;
    lastFlush_ = std::chrono::steady_clock::now();
    server::RequestQueue::Head head = queue_.head(kMostRowsSent);
    std::shared_ptr<const library::SongIndex> index = index_();
    // Holds the index by reference; it is used only within this call.
    auto durationOf = [&index](std::string_view address) {
        return songDuration(index.get(), address);
    };

    const server::ListedRow* playing = nullptr;
    for (const server::ListedRow& row : head.rows) {
        if (row.cells[server::kColumnState] == text::systemTexts().playing) {
            playing = &row;
            break;
        }
    }
    // The playing song is republished only when it appears, goes or changes id; the queue is
    // published on every flush.
    if (!playing && playing_) {
        playing_.reset();
        publishPlaying();
    } else if (playing && (!playing_ || playing_->id != playing->id)) {
        playing_ = PlayingSong{playing->id,
                               playing->cells[server::kColumnTitle],
                               playing->cells[server::kColumnRequester],
                               std::nullopt,
                               durationOf(playing->cells[server::kColumnAddress]),
                               songCover(index.get(), playing->cells[server::kColumnAddress])};
        publishPlaying();
    }
    hub_->publishQueue(std::make_shared<const QueueJson>(queueJson(head, durationOf)));
}

void GuestFeed::tellPosition(std::optional<double> position, std::optional<double> duration) {
    boost::asio::post(strand_, [self = shared_from_this(), position, duration] {
        if (self->stopped_) return;
        if (!self->playing_) {
            // At one call a second, a keep-alive goes out after every 15 s of silence.
            if (++self->idleTicks_ % kTicksPerKeepAlive == 0) self->hub_->keepAlive();
            return;
        }
        self->playing_->position = position;
        // An unknown length keeps the one taken from the index.
        if (duration) self->playing_->duration = duration;
        {
            std::lock_guard lock(self->playingMutex_);
            self->playingJson_ = playingJson(self->playing_);
        }
        self->hub_->publishPosition(positionJson(position, self->playing_->duration));
    });
}

std::string GuestFeed::playing() const {
    std::lock_guard lock(playingMutex_);
    return playingJson_;
}

void GuestFeed::publishPlaying() {
    std::string json = playingJson(playing_);
    {
        std::lock_guard lock(playingMutex_);
        playingJson_ = json;
    }
    hub_->publishPlaying(json);
}

}  // namespace vellora::web

/*
 * Runs one scheduling step per tick() call, reading all its state from the queue and the player.
 * broadcastStatus packs one two-field message into the reused packet and sends it to every client.
 * It only accepts the now-playing and play-position kinds.
 */
#include "server/core/playback_scheduler.h"

#include "common/text/system_texts.h"

namespace vellora::server {

void PlaybackScheduler::tick() {
    const text::SystemTexts& texts = text::systemTexts();
    // With an empty queue, not even the position is sent.
    if (queue_.rowCount() < 1) return;
    if (queue_.findFirst(kColumnState, texts.waiting) != -1) {
        if (player_.playState() == PlayState::Stopped) {
            queue_.removeRow(queue_.findFirst(kColumnState, texts.playing));
        }
        if (queue_.cell(0, kColumnState) == texts.waiting) {
            queue_.setCell(0, kColumnState, texts.playing);
            std::string name = queue_.cell(0, kColumnTitle);
            player_.url(queue_.cell(0, kColumnAddress));
            display_.showNowPlaying(name);
            broadcastStatus(name, texts.nowPlaying);
        }
    }
    std::string position = player_.currentPositionString();
    // The text is empty because broadcastStatus reads the position itself for this kind.
    if (!position.empty() && position != "00:00") broadcastStatus({}, texts.playPosition);
}

void PlaybackScheduler::broadcastStatus(std::string_view text, std::string_view kind) {
    const text::SystemTexts& texts = text::systemTexts();
    bool nowPlaying = kind == texts.nowPlaying;
    // Any other kind is dropped without sending.
    if (!nowPlaying && kind != texts.playPosition) return;
    // The message is the same for every client: packed once, with the
    // position read once.
    packet_.clear();
    packet_.append(kind);
    packet_.append(nowPlaying ? std::string(text) : player_.currentPositionString());
    clients_.broadcast(packet_.pack());
}

}  // namespace vellora::server

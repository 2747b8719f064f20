// PlaybackScheduler: turns the request queue into sound, one tick a second.
//
// Each tick looks at the queue and the player: while a row waits, a stopped
// player has its finished row removed and the head row, if it waits, is
// marked playing, handed to the player, shown and announced to every client
// ("当前播放"). On every tick that finds rows, the playing position is sent
// to every client ("播放位置") unless it reads "00:00" or nothing. Only row 0
// is ever started; a finished song's row stays until a new row waits.
//
// No state of its own: everything it knows stands in the queue and the
// player. Lives on the server's main thread, where tick() is called; it owns
// the packet it builds status messages in.
#pragma once

#include <string_view>

#include "common/messaging/message_packet.h"
#include "server/core/now_playing_display.h"
#include "server/core/request_queue.h"
#include "server/core/scheduled_player.h"
#include "server/core/status_channel.h"

namespace vellora::server {

class PlaybackScheduler {
  public:
    PlaybackScheduler(RequestQueue& queue, ScheduledPlayer& player, StatusChannel& clients,
                      NowPlayingDisplay& display)
        : queue_(queue), player_(player), clients_(clients), display_(display) {}

    void tick();
    // Sends one two-field message of `kind` ("当前播放" with `text` as the
    // song's name, or "播放位置" with the player's position) to every
    // connected client.
    void broadcastStatus(std::string_view text, std::string_view kind);

  private:
    RequestQueue& queue_;
    ScheduledPlayer& player_;
    StatusChannel& clients_;
    NowPlayingDisplay& display_;
    messaging::MessagePacket packet_;
};

}  // namespace vellora::server

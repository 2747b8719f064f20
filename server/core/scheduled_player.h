// What the playback scheduler needs of a player: its play state, a way to
// start an address, and the playing position as text. MediaPlayerControl
// implements it; tests script it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora::server {

// Play states, numbered as the player reports them; the scheduler only tells
// Stopped from the rest.
enum class PlayState : int {
    Undefined = 0,
    Stopped = 1,
    Paused = 2,
    Playing = 3,
    Buffering = 6,
    Waiting = 7,        // the audio output failed; the song waits for it to be tried again
    Transitioning = 9,  // an address was given; it neither plays nor failed yet
};

class ScheduledPlayer {
  public:
    virtual ~ScheduledPlayer() = default;
    virtual PlayState playState() = 0;
    // With a value: opens that address (GBK text) and starts it by itself,
    // replacing the current song. Returns the address the player now holds.
    virtual std::string url(std::optional<std::string_view> value = std::nullopt) = 0;
    // "mm:ss" of the playing position, or empty when nothing is loaded.
    virtual std::string currentPositionString() = 0;
};

}  // namespace vellora::server

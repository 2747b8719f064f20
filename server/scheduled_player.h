// What the playback scheduler needs of a player: its play state, a way to
// start an address, and the playing position as text. MediaPlayerControl
// implements it; tests script it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora::server {

// Play states in the player's numbering; the scheduler only tells kStopped
// from the rest.
enum PlayState : int {
    kPlayStateUndefined = 0,
    kPlayStateStopped = 1,
    kPlayStatePaused = 2,
    kPlayStatePlaying = 3,
    kPlayStateBuffering = 6,
    kPlayStateTransitioning = 9,  // an address was given; it neither plays nor failed yet
};

class ScheduledPlayer {
public:
    virtual ~ScheduledPlayer() = default;
    virtual int playState() = 0;
    // With a value: opens that address (GBK text) and starts it by itself,
    // replacing the current song. Returns the address the player now holds.
    virtual std::string url(std::optional<std::string_view> value = std::nullopt) = 0;
    // "mm:ss" of the playing position, or empty when nothing is loaded.
    virtual std::string currentPositionString() = 0;
};

}  // namespace vellora::server

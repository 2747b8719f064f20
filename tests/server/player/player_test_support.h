// Pumping a real MediaPlayerControl's events from a test thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "server/player/media_player_control.h"

namespace vellora::server {

// Owns the player's wakeups: each one lets pumpUntil() handle events at once.
class PlayerPump {
  public:
    explicit PlayerPump(MediaPlayerControl& player) : player_(player) {
        player.setWakeupCallback([this] {
            std::lock_guard lock(mutex_);
            woken_ = true;
            wakeup_.notify_all();
        });
    }

    // Handles events until `done` holds or `timeout` passes; `each` sees every
    // round, for checks that must hold all along.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                   const std::function<void()>& each = {}) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            player_.processEvents();
            if (each) each();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::unique_lock lock(mutex_);
            wakeup_.wait_for(lock, std::chrono::milliseconds(20), [this] { return woken_; });
            woken_ = false;
        }
    }

  private:
    MediaPlayerControl& player_;
    std::mutex mutex_;  // guards woken_
    std::condition_variable wakeup_;
    bool woken_ = false;
};

}  // namespace vellora::server

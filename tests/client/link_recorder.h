// LinkRecorder: the callbacks of a ServerLink, recorded for a test that
// waits for them with a bound.
//
// Thread-safe: the link's threads record, the test's thread waits and reads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "client/server_link.h"

namespace vellora::client {

class LinkRecorder {
  public:
    ServerLink::Callbacks callbacks() {
        return {
            .stateChanged = [this](LinkState s) { record([&] { states_.push_back(s); }); },
            .firstAttemptEnded = [this](bool c) { record([&] { firstAttempts_.push_back(c); }); },
            .nowPlaying = [this](const std::string& t) { record([&] { titles_.push_back(t); }); },
        };
    }

    // Waits until `count` states have been reported; the states so far.
    std::vector<LinkState> waitForStates(size_t count,
                                         std::chrono::seconds timeout = std::chrono::seconds(15)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return states_.size() >= count; });
        return states_;
    }
    std::vector<std::string> waitForTitles(
        size_t count, std::chrono::seconds timeout = std::chrono::seconds(15)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return titles_.size() >= count; });
        return titles_;
    }
    std::vector<LinkState> states() {
        std::lock_guard lock(mutex_);
        return states_;
    }
    // Waits for the first attempt's end; what has been reported of it.
    std::vector<bool> waitForFirstAttempt(std::chrono::seconds timeout = std::chrono::seconds(15)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return !firstAttempts_.empty(); });
        return firstAttempts_;
    }
    std::vector<std::string> titles() {
        std::lock_guard lock(mutex_);
        return titles_;
    }

  private:
    template <typename F>
    void record(F change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    std::mutex mutex_;  // guards the three lists
    std::condition_variable changed_;
    std::vector<LinkState> states_;
    std::vector<bool> firstAttempts_;
    std::vector<std::string> titles_;
};

}  // namespace vellora::client

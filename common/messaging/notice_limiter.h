// NoticeLimiter: lets a log notice about the same thing (a refused address,
// a full descriptor table) through at most once per interval, and counts
// the ones held back, so that a flood of refusals costs one line a minute,
// not one line a connection.
//
// Not thread-safe: the owner guards it with its own lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace vellora::messaging {

class NoticeLimiter {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kInterval{1};
    // Keys remembered at most; past it, keys quiet for an interval are forgotten.
    static constexpr size_t kMaxKeys = 4096;

    // Whether a notice about `key` may go out at `now`; when it may, how many
    // notices about it were held back since the last one that went out.
    [[nodiscard]] std::optional<size_t> admit(const std::string& key, Clock::time_point now);

  private:
    struct Entry {
        Clock::time_point lastSent;
        size_t heldBack = 0;
    };
    void forgetQuietKeys(Clock::time_point now);

    std::map<std::string, Entry> entries_;
};

}  // namespace vellora::messaging

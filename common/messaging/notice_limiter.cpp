#include "common/messaging/notice_limiter.h"

#include <iterator>

namespace vellora::messaging {

std::optional<size_t> NoticeLimiter::admit(const std::string& key, Clock::time_point now) {
    auto it = entries_.find(key);
    if (it != entries_.end() && now - it->second.lastSent < kInterval) {
        ++it->second.heldBack;
        return std::nullopt;
    }
    if (it == entries_.end()) {
        if (entries_.size() >= kMaxKeys) forgetQuietKeys(now);
        // Still full of keys heard within the interval: too many to tell
        // apart, so this one is held back with nothing to count it against.
        if (entries_.size() >= kMaxKeys) return std::nullopt;
        entries_.emplace(key, Entry{now, 0});
        return 0;
    }
    size_t heldBack = it->second.heldBack;
    it->second = Entry{now, 0};
    return heldBack;
}

void NoticeLimiter::forgetQuietKeys(Clock::time_point now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        it = now - it->second.lastSent >= kInterval ? entries_.erase(it) : std::next(it);
    }
}

}  // namespace vellora::messaging

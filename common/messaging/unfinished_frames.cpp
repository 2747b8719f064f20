/*
 * Keeps each client's unfinished bytes and their running total; each update replaces the client's
 * entry, then evicts the earliest-begun entries until the total fits the budget.
 */
#include "common/messaging/unfinished_frames.h"

#include <algorithm>

namespace vellora::messaging {

std::vector<ClientId> UnfinishedFrames::update(ClientId client, size_t bytes,
                                               Clock::time_point began) {
    auto it = entries_.find(client);
    if (it != entries_.end()) {
        total_ -= it->second.bytes;
        entries_.erase(it);
    }
    if (bytes > 0) {
        entries_.emplace(client, Entry{bytes, began});
        total_ += bytes;
    }
    std::vector<ClientId> toClose;
    // Example: budget 100, A holds 60 from t1 and B 30 from t2; C reporting 20 at t3 makes 110, so
    // A is returned and the total falls to 50.
    while (total_ > budget_ && !entries_.empty()) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(), [](auto& a, auto& b) {
            return a.second.began < b.second.began;
        });
        toClose.push_back(oldest->first);
        total_ -= oldest->second.bytes;
        entries_.erase(oldest);
    }
    return toClose;
}

}  // namespace vellora::messaging

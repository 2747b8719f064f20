// UnfinishedFrames: the bytes that connections hold for frames they have
// begun and not finished, across all connections, against one budget. A
// client may send most of a large frame and then nothing; a thousand such
// clients would otherwise hold a gigabyte. When the total passes the budget,
// the connections whose unfinished frames are oldest are the ones to close.
//
// Not thread-safe: ERPCServer guards it with its own lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <vector>

#include "common/messaging/transport_event.h"

namespace vellora::messaging {

class UnfinishedFrames {
  public:
    using Clock = std::chrono::steady_clock;

    explicit UnfinishedFrames(size_t budget) : budget_(budget) {}

    // Records that `client` holds `bytes` of a frame begun at `began` (0
    // bytes: it holds none). Returns the clients to close so that the total
    // fits the budget again, oldest frames first; they are forgotten at once.
    [[nodiscard]] std::vector<ClientId> update(ClientId client, size_t bytes,
                                               Clock::time_point began);

    size_t total() const noexcept { return total_; }

  private:
    struct Entry {
        size_t bytes;
        Clock::time_point began;
    };

    size_t budget_;
    size_t total_ = 0;
    std::map<ClientId, Entry> entries_;
};

}  // namespace vellora::messaging

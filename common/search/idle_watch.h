// IdleWatch: ends a transfer that has moved no byte for too long.
//
// Sending a request and receiving its response each get a time-out: the
// transfer fails once no byte has gone out or come in for that long since
// the connection was made (connecting has its own time-out). libcurl's
// low-speed check is not used for this: its speed is an average over the
// last five seconds, so the few bytes of a request body kept a silent
// service "fast enough" for about seven seconds after the body left, and a
// 15 s receive time-out fired after 22 s.
//
// WebRequest feeds it from libcurl's progress callback, which libcurl calls
// at least once a second while a transfer waits.
//
// Lives on the thread that runs the transfer; not thread-safe.
#pragma once

#include <chrono>
#include <cstdint>

namespace vellora::search {

class IdleWatch {
  public:
    using Clock = std::chrono::steady_clock;

    explicit IdleWatch(std::chrono::milliseconds limit) : limit_(limit) {}

    // The connection is made (or made again, for a followed redirect): the
    // idle time counts from here.
    void connected(Clock::time_point now) {
        connected_ = true;
        lastBytes_ = 0;
        lastMove_ = now;
    }

    // Whether the transfer has to end, given every byte it has moved so far
    // (sent and received, headers included). Before connected() never.
    [[nodiscard]] bool expired(Clock::time_point now, uint64_t bytesMoved) {
        if (!connected_) return false;
        if (bytesMoved != lastBytes_) {
            lastBytes_ = bytesMoved;
            lastMove_ = now;
            return false;
        }
        return now - lastMove_ >= limit_;
    }

  private:
    std::chrono::milliseconds limit_;
    bool connected_ = false;
    uint64_t lastBytes_ = 0;
    Clock::time_point lastMove_{};
};

}  // namespace vellora::search

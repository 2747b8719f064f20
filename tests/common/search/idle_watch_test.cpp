#include "common/search/idle_watch.h"

#include <gtest/gtest.h>

namespace vellora::search {
namespace {

using namespace std::chrono_literals;

TEST(IdleWatch, EndsATransferOnlyAfterTheLimitWithoutAByte) {
    // Each step: milliseconds after the start, bytes moved so far, whether
    // the watch ends the transfer there. Connected at 500 ms.
    struct Step {
        int at;
        uint64_t bytes;
        bool expired;
    };
    const Step steps[] = {
        {100, 0, false},    // connecting: connecting has its own time-out
        {600, 0, false},    // connected at 500
        {1499, 0, false},   // just under the limit of 1000
        {1500, 0, true},    // a silent service
        {1600, 34, false},  // a byte moved: the count starts again
        {2500, 34, false},  //
        {2600, 34, true},   // 1000 ms after the last byte, not after the average fell
        {2700, 99, false},  //
    };
    IdleWatch watch(1000ms);
    const auto start = IdleWatch::Clock::time_point{};
    bool connectedYet = false;
    for (const Step& step : steps) {
        if (!connectedYet && step.at >= 500) {
            watch.connected(start + 500ms);
            connectedYet = true;
        }
        EXPECT_EQ(watch.expired(start + std::chrono::milliseconds(step.at), step.bytes),
                  step.expired)
            << "at " << step.at << " ms";
    }
}

TEST(IdleWatch, ANewConnectionStartsTheCountAfresh) {
    // A followed redirect connects again; its bytes count from zero.
    IdleWatch watch(1000ms);
    const auto start = IdleWatch::Clock::time_point{};
    watch.connected(start);
    EXPECT_FALSE(watch.expired(start + 100ms, 500));
    watch.connected(start + 900ms);
    EXPECT_FALSE(watch.expired(start + 1800ms, 0));
    EXPECT_TRUE(watch.expired(start + 1900ms, 0));
}

}  // namespace
}  // namespace vellora::search

/*
 * Checks playTimeText: whole seconds are cut, not rounded; under an hour reads mm:ss, from 3600 on
 * h:mm:ss; negative and NaN input both read 00:00.
 */
#include "server/player/play_time_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vellora::server {
namespace {

TEST(PlayTimeText, MinutesSecondsAndHours) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"},      {0.99, "00:00"},     {61.5, "01:01"}, {3599.9, "59:59"},
                 {3600, "1:00:00"}, {36125, "10:02:05"}, {-3, "00:00"},   {std::nan(""), "00:00"}};
    for (const Case& c : cases) EXPECT_EQ(playTimeText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace vellora::server

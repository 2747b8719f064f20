/*
 * Turns a play time in seconds into clock text, dropping any fraction of a second.
 */
#include "server/player/play_time_text.h"

#include <cmath>
#include <cstdio>

namespace vellora::server {

std::string playTimeText(double seconds) {
    // NaN, infinities, negatives and zero all become 0, which prints as "00:00".
    long total = std::isfinite(seconds) && seconds > 0 ? static_cast<long>(seconds) : 0;
    char text[32];
    // For example, 3725 gives 3725/3600 = 1, 3725/60 % 60 = 2 and 3725 % 60 = 5, so the text is
    // "1:02:05".
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        // Below an hour the minutes are not wrapped, so 125 gives "02:05".
        std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
    }
    return text;
}

}  // namespace vellora::server

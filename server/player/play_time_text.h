// The player's way of writing a playing time: "mm:ss", or "h:mm:ss" from an
// hour on. Fractions of a second are cut off, so a song starts at "00:00".
#pragma once

#include <string>

namespace vellora::server {

std::string playTimeText(double seconds);

}  // namespace vellora::server

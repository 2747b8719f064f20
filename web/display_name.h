// The name a web guest shows in the queue's requester cell: what the guest
// typed, kept in the browser, made safe to show and short enough for a
// cell.
//
// Pure function; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vellora::web {

inline constexpr size_t kMostNameCharacters = 32;

// `typed` (UTF-8) trimmed of white space, with control characters and
// invalid bytes removed and cut to kMostNameCharacters characters; "访客"
// when nothing is left. UTF-8.
std::string displayName(std::string_view typed);

}  // namespace vellora::web

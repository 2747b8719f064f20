// One field of an event-log line, made from GBK text that may come from the
// network: as UTF-8 with control characters replaced by spaces (see
// text::gbkToTsvField), and at most kLogFieldCharacters characters long. A
// longer field keeps its first kLogFieldCharacters characters, then "…" and
// its full size in GBK bytes as received, e.g. "…(1048576 bytes)", so that a
// 1 MiB title costs the log a short line and the reader still learns how
// big it was.
//
// Pure function; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::server {

inline constexpr size_t kLogFieldCharacters = 200;

std::string logField(std::string_view gbk);

}  // namespace vellora::server

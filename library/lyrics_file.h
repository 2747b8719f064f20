// Reading a song's sidecar lyrics file (.lrc) as UTF-8 text.
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vellora::library {

// Lyrics files larger than this are not lyrics; they are left out.
inline constexpr uintmax_t kLargestLyricsFile = 1 << 20;

// The file's text (see decodeTextFile), or nothing when it cannot be read,
// is empty or is larger than kLargestLyricsFile.
std::optional<std::string> readLyricsFile(const std::filesystem::path& file);

}  // namespace vellora::library

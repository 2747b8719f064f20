// The filler songs of the library tests: 25 tagged tones, "Filler 100" to
// "Filler 124" by "Many", enough for two full pages of ten and a short third.
//
// Pure functions; each call works on its own files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/base/result.h"

namespace vellora::testing {

// The titles in the order the library lists them.
std::vector<std::string> fillerTitles();

// Writes the songs as short tagged WAV files many/0.wav to many/24.wav
// under `folder`.
[[nodiscard]] Status writeFillerSongs(const std::filesystem::path& folder);

}  // namespace vellora::testing

// The demo library: a handful of short tagged tracks with Chinese and Latin
// titles and artists, one with lyrics, one in a nested folder and two named
// only by their file names, so that a fresh machine has music to search,
// queue and hear.
//
// Thread-safe: writes only into the folder it is given.
#pragma once

#include <filesystem>

#include "common/base/result.h"

namespace vellora::library {

// Creates `folder` when needed and writes the tracks into it, replacing
// files of the same names. An error names the file that could not be written.
[[nodiscard]] Status writeDemoLibrary(const std::filesystem::path& folder);

}  // namespace vellora::library

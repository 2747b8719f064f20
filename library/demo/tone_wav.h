// Short tones as WAV audio, for the demo library, the tests and the
// benchmarks: music that a fresh machine can search, queue and play. The one
// WAV writer of the project: in memory (toneWave) or into a tagged file
// (writeToneWav).
//
// Thread-safe: pure functions, and each call of writeToneWav works on its
// own file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/base/result.h"

namespace vellora::library {

struct Tone {
    double seconds = 3.0;
    std::vector<double> frequencies{440.0};  // Hz, sounded together
    // UTF-8; written as an ID3v2 tag when either is not empty.
    std::string title{};
    std::string artist{};
    int sampleRate = 22050;  // Hz
};

// The bytes of a 16-bit mono PCM WAV file of the tone, untagged, faded in
// and out so that it starts and ends without a click.
std::string toneWave(const Tone& tone);

// Writes toneWave(tone) to `file`, replacing it, and tags it when the tone
// has a title or an artist. An error names the file and what failed.
[[nodiscard]] Status writeToneWav(const std::filesystem::path& file, const Tone& tone);

}  // namespace vellora::library

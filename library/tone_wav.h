// Writing a short tone as a tagged WAV file, for the demo library, the tests
// and the benchmarks: music that a fresh machine can search, queue and play.
//
// Thread-safe: each call works on its own file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vellora::library {

struct Tone {
    double seconds = 3.0;
    std::vector<double> frequencies{440.0};  // Hz, sounded together
    // UTF-8; written as an ID3v2 tag when either is not empty.
    std::string title;
    std::string artist;
};

// 16-bit mono PCM at 22050 Hz, faded in and out so that it starts and ends
// without a click. False when the file cannot be written.
bool writeToneWav(const std::filesystem::path& file, const Tone& tone);

}  // namespace vellora::library

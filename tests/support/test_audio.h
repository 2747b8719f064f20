// Audio for tests: a mono 16-bit PCM WAV file of a sine tone, made in memory.
#pragma once

#include <string>

namespace vellora::testing {

std::string makeWav(double seconds, int sampleRate = 8000);

}  // namespace vellora::testing

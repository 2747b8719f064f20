// Audio for tests: a mono 16-bit PCM WAV file of a 440 Hz tone, made in
// memory by the project's one WAV writer (library/demo/tone_wav.h).
#pragma once

#include <string>

namespace vellora::testing {

std::string makeWav(double seconds, int sampleRate = 8000);

}  // namespace vellora::testing

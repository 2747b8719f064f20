/*
 * Returns the WAV bytes of a single 440 Hz tone lasting `seconds` at `sampleRate`.
 */
#include "tests/support/test_audio.h"

#include "library/demo/tone_wav.h"

namespace vellora::testing {

std::string makeWav(double seconds, int sampleRate) {
    return library::toneWave(
        {.seconds = seconds, .frequencies = {440.0}, .sampleRate = sampleRate});
}

}  // namespace vellora::testing

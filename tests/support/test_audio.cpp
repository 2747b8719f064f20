#include "tests/support/test_audio.h"

#include <cmath>
#include <cstdint>

namespace vellora::testing {
namespace {

void put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

}  // namespace

std::string makeWav(double seconds, int sampleRate) {
    auto samples = static_cast<uint32_t>(seconds * sampleRate);
    uint32_t dataBytes = samples * 2;
    std::string wav = "RIFF";
    put(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    put(wav, 16, 4);
    put(wav, 1, 2);  // PCM
    put(wav, 1, 2);  // mono
    put(wav, static_cast<uint32_t>(sampleRate), 4);
    put(wav, static_cast<uint32_t>(sampleRate) * 2, 4);
    put(wav, 2, 2);
    put(wav, 16, 2);
    wav += "data";
    put(wav, dataBytes, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / sampleRate));
        put(wav, static_cast<uint16_t>(v), 2);
    }
    return wav;
}

}  // namespace vellora::testing

/*
 * Renders a Tone as 16-bit mono PCM WAV bytes and writes them to a file. It then adds an ID3v2
 * title and artist through TagLib when either is set. toneWave builds the 44-byte header and the
 * samples in memory. writeToneWav writes them, closes the file and reopens it with TagLib to tag
 * it.
 */
#include "library/demo/tone_wav.h"

#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>

namespace vellora::library {
namespace {

constexpr double kFadeSeconds = 0.05;

void putLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string toneWave(const Tone& tone) {
    const auto sampleRate = static_cast<uint32_t>(std::max(1, tone.sampleRate));
    // The sample rate is at least 1, and negative seconds give no samples. The defaults, 3 s at
    // 22050 Hz, give 66150 samples, 132300 data bytes and a 132344-byte file.
    const auto samples = static_cast<uint32_t>(std::max(0.0, tone.seconds) * sampleRate);
    const uint32_t dataBytes = samples * 2;
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size counts everything after its own field: 36 header bytes plus the data.
    putLittleEndian(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLittleEndian(out, 16, 4);              // fmt chunk size
    putLittleEndian(out, 1, 2);               // PCM
    putLittleEndian(out, 1, 2);               // mono
    putLittleEndian(out, sampleRate, 4);      // sample rate
    putLittleEndian(out, sampleRate * 2, 4);  // bytes per second
    putLittleEndian(out, 2, 2);               // bytes per frame
    putLittleEndian(out, 16, 2);              // bits per sample
    out += "data";
    putLittleEndian(out, dataBytes, 4);

    // Dividing by the voice count keeps the sum within [-1, 1]. An empty frequency list yields
    // silence.
    const double voices = static_cast<double>(std::max<size_t>(1, tone.frequencies.size()));
    const double fadeSamples = kFadeSeconds * sampleRate;
    for (uint32_t i = 0; i < samples; ++i) {
        double t = static_cast<double>(i) / sampleRate;
        double value = 0;
        for (double frequency : tone.frequencies) {
            value += std::sin(2 * std::numbers::pi * frequency * t);
        }
        // At 22050 Hz the fade spans 1102.5 samples at each end.
        double fade = std::min({1.0, i / fadeSamples, (samples - i) / fadeSamples});
        // Half of full scale, so the peak is at most about 16383.
        auto sample = static_cast<int16_t>(value / voices * fade * 0.5 * 32767);
        putLittleEndian(out, static_cast<uint16_t>(sample), 2);
    }
    return out;
}

Status writeToneWav(const std::filesystem::path& file, const Tone& tone) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::string wave = toneWave(tone);
        out.write(wave.data(), static_cast<std::streamsize>(wave.size()));
        if (!out.flush()) return Error{"cannot write " + file.string()};
    }
    if (tone.title.empty() && tone.artist.empty()) return {};
    TagLib::RIFF::WAV::File wav(file.c_str(), false);
    if (!wav.isValid()) return Error{"cannot read back " + file.string() + " to tag it"};
    // ID3v2 only: the RIFF INFO tag holds Latin-1, which would mangle
    // Chinese names for any reader that prefers it.
    wav.ID3v2Tag()->setTitle(TagLib::String(tone.title, TagLib::String::UTF8));
    wav.ID3v2Tag()->setArtist(TagLib::String(tone.artist, TagLib::String::UTF8));
    if (!wav.save(TagLib::RIFF::WAV::File::ID3v2)) return Error{"cannot tag " + file.string()};
    return {};
}

}  // namespace vellora::library

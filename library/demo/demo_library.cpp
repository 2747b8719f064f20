/*
 * Writes a fixed set of demo tracks and one lyrics file into a folder. Each track is a Tone that
 * writeToneWav renders and tags under its relative file name. The lyrics file has the first
 * track's name with another extension. Writing stops at the first failure and keeps whatever was
 * written before it.
 */
#include "library/demo/demo_library.h"

#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "library/demo/tone_wav.h"

namespace vellora::library {
namespace {

struct DemoTrack {
    std::string_view fileName;  // inside the demo folder
    Tone tone;
};

// Chords in just intonation over a few roots; a few seconds each keeps the
// folder small and a demo queue quick to hear through.
std::vector<DemoTrack> demoTracks() {
    return {
        {"林间乐队 - 晨光序曲.wav", {6.0, {261.63, 329.63, 392.00}, "晨光序曲", "林间乐队"}},
        {"The Lanterns - Morning Tide.wav",
         {5.0, {220.00, 261.63, 329.63}, "Morning Tide", "The Lanterns"}},
        {"xiaoyu-star.wav", {5.0, {293.66, 369.99, 440.00}, "夜空的星", "小雨"}},
        {"cafe.wav", {4.0, {349.23, 440.00, 523.25}, "Café du Soir", "Zoë Marchand"}},
        {"合集/Harbour Lights - 蓝色港湾.wav", {4.0, {196.00, 246.94, 293.66}, {}, {}}},
        {"合集/Demo Loop.wav", {3.0, {329.63, 415.30, 493.88}, {}, {}}},
    };
}

constexpr std::string_view kLyricsFile = "林间乐队 - 晨光序曲.lrc";
constexpr std::string_view kLyrics =
    "[ti:晨光序曲]\n"
    "[ar:林间乐队]\n"
    "[00:00.00]晨光照进窗台\n"
    "[00:02.00]新的一天开始\n"
    "[00:04.00]一起唱吧\n";

// File names are UTF-8 bytes, as Linux keeps them.
std::filesystem::path pathOf(const std::filesystem::path& folder, std::string_view name) {
    return folder / std::string(name);
}

}  // namespace

Status writeDemoLibrary(const std::filesystem::path& folder) {
    for (const DemoTrack& track : demoTracks()) {
        std::filesystem::path file = pathOf(folder, track.fileName);
        std::error_code folderError;
        // This runs for every track, and a folder that already exists is no error.
        std::filesystem::create_directories(file.parent_path(), folderError);
        if (folderError) {
            return Error{"cannot create " + file.parent_path().string() + ": " +
                         folderError.message()};
        }
        if (Status written = writeToneWav(file, track.tone); !written) return written;
    }
    std::filesystem::path lyrics = pathOf(folder, kLyricsFile);
    std::ofstream out(lyrics, std::ios::binary | std::ios::trunc);
    out.write(kLyrics.data(), static_cast<std::streamsize>(kLyrics.size()));
    // flush fails both for a file that could not be opened and for a failed write, since the
    // stream's state carries either.
    if (!out.flush()) return Error{"cannot write " + lyrics.string()};
    return {};
}

}  // namespace vellora::library

/*
 * Builds 25 titles, "Filler 100" to "Filler 124", and writes each as a 0.3-second tagged tone by
 * "Many" at many/<i>.wav, with file i carrying title i.
 */
#include "tests/support/filler_songs.h"

#include "library/demo/tone_wav.h"

namespace vellora::testing {
namespace {

constexpr int kFillerSongs = 25;

}  // namespace

std::vector<std::string> fillerTitles() {
    std::vector<std::string> titles;
    // Starting at 100 gives every title three digits.
    for (int i = 0; i < kFillerSongs; ++i) titles.push_back("Filler " + std::to_string(100 + i));
    return titles;
}

Status writeFillerSongs(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder / "many", error);
    if (error) return Error{"cannot create " + (folder / "many").string() + ": " + error.message()};
    std::vector<std::string> titles = fillerTitles();
    for (size_t i = 0; i < titles.size(); ++i) {
        std::filesystem::path file = folder / "many" / (std::to_string(i) + ".wav");
        Status written =
            library::writeToneWav(file, {.seconds = 0.3, .title = titles[i], .artist = "Many"});
        // Stops at the first failed write, leaving the files already written in place.
        if (!written) return written;
    }
    return {};
}

}  // namespace vellora::testing

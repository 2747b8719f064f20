/*
 * Builds temporary folders of generated tone WAVs, fake audio files and non-song files, runs
 * scanLibrary on them and compares the index, flattened by seen() into relative path to title,
 * artist and lyrics, against expected maps. The cases cover names from tags or from "Artist -
 * Title" file names, sidecar lyrics found regardless of extension case, skipped hidden and
 * non-song files, a symlink loop, rescans that reuse or replace the previous index, failed or
 * stopped scans, and the demo library.
 */
#include "library/library_scanner.h"

#include <gtest/gtest.h>

#include <map>

#include "library/demo/demo_library.h"
#include "library/demo/tone_wav.h"
#include "library/lyrics_file.h"
#include "tests/support/temp_folder.h"

namespace vellora::library {
namespace {

using vellora::testing::TempFolder;

namespace fs = std::filesystem;

// The per-song values compared; the defaulted == lets EXPECT_EQ compare whole maps at once.
struct Seen {
    std::string title;
    std::string artist;
    std::string lyrics;  // "-" when there are none
    bool operator==(const Seen&) const = default;
};

// Lets gtest print a Seen when a map comparison fails, e.g. "Deep / Digger / [00:00.00]deep".
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << s.title << " / " << s.artist << " / " << s.lyrics;
}

// The index by relative path.
std::map<std::string, Seen> seen(const SongIndex& index) {
    std::map<std::string, Seen> out;
    for (const Song& song : index.songs()) {
        std::optional<std::string> lyrics;
        // Lyrics are read only when the scanner paired a lyrics file; a song without one, or a
        // read that yields nothing, shows as "-".
        if (!song.lyricsFile.empty()) lyrics = readLyricsFile(song.lyricsFile);
        out[song.relativePath] = {song.title, song.artist, lyrics.value_or("-")};
    }
    return out;
}

std::shared_ptr<const SongIndex> scan(const fs::path& root,
                                      const std::shared_ptr<const SongIndex>& previous = {}) {
    // The default token never requests a stop; an error fails the test, but the index, possibly
    // null, is still returned for callers to check.
    ScanResult result = scanLibrary(root, previous, {});
    EXPECT_EQ(result.error, "");
    return result.index;
}

void writeTone(const fs::path& file, std::string title, std::string artist) {
    fs::create_directories(file.parent_path());
    // A 0.2 s tone at 440 Hz; an empty title or artist leaves that tag empty, so the scanner must
    // fall back to the file name.
    ASSERT_TRUE(writeToneWav(file, {0.2, {440.0}, std::move(title), std::move(artist)}));
}

TEST(LibraryScanner, NamesFromTagsElseFileNamesWithSidecarLyrics) {
    TempFolder folder;
    const fs::path& root = folder.path();
    writeTone(root / "track01.wav", "晨光序曲", "林间乐队");
    folder.write("track01.lrc", "[00:01.00]\xB3\xBF\xB9\xE2");  // GBK lyrics
    // The tag's title wins, while the missing artist comes from the file name's part before " - ".
    writeTone(root / "Band - Title Only.wav", "Tagged Title", "");
    writeTone(root / "Harbour Lights - 蓝色港湾.wav", "", "");
    writeTone(root / "plain.wav", "", "");
    writeTone(root / "nested/deeper/Deep Song.wav", "Deep", "Digger");
    folder.write("nested/deeper/Deep Song.LRC", "[00:00.00]deep");
    // Unreadable audio is still indexed, named from its file name alone.
    folder.write("nested/Someone - Broken.flac", "not really flac");  // TagLib cannot read it
    folder.write("LOUD.MP3", "not really mp3");
    // A non-UTF-8 file name is expected under the converted name shown in the map below.
    folder.write("\xB3\xBF\xB9\xE2.wav", "GBK file name");  // from a Windows machine
    // Not songs: other files, hidden files and folders, a lyrics file alone.
    folder.write("cover.jpg", "jpeg");
    folder.write("notes.txt", "text");
    folder.write(".hidden.wav", "x");
    folder.write(".trash/gone.wav", "x");
    folder.write("lonely.lrc", "[00:00.00]x");
    // A link back up would loop for ever if it were followed.
    fs::create_directory_symlink("..", root / "nested/loop");

    auto index = scan(root);
    ASSERT_TRUE(index);
    std::map<std::string, Seen> expected{
        {"track01.wav", {"晨光序曲", "林间乐队", "[00:01.00]晨光"}},
        {"Band - Title Only.wav", {"Tagged Title", "Band", "-"}},
        {"Harbour Lights - 蓝色港湾.wav", {"蓝色港湾", "Harbour Lights", "-"}},
        {"plain.wav", {"plain", "", "-"}},
        {"nested/deeper/Deep Song.wav", {"Deep", "Digger", "[00:00.00]deep"}},
        {"nested/Someone - Broken.flac", {"Broken", "Someone", "-"}},
        {"LOUD.MP3", {"LOUD", "", "-"}},
        {"晨光.wav", {"晨光", "", "-"}},
    };
    EXPECT_EQ(seen(*index), expected);
    // The extension is lowercased even though the relative path keeps the file's upper case.
    for (const Song& song : index->songs()) {
        if (song.relativePath == "LOUD.MP3") {
            EXPECT_EQ(song.extension, "mp3");
        }
    }
}

TEST(LibraryScanner, RescanSeesChangesAndKeepsTheIndexWhenNothingChanged) {
    TempFolder folder;
    writeTone(folder.path() / "a.wav", "First", "A");
    writeTone(folder.path() / "b.wav", "Second", "B");
    auto first = scan(folder.path());
    ASSERT_TRUE(first);

    // Compares pointers: with nothing changed the scan hands back the previous index object
    // itself.
    EXPECT_EQ(scan(folder.path(), first), first);  // the very same index

    writeTone(folder.path() / "new/c.wav", "Third", "C");        // added
    fs::remove(folder.path() / "b.wav");                         // removed
    writeTone(folder.path() / "a.wav", "First, Retagged", "A");  // changed
    folder.write("a.lrc", "[00:00.00]la");                       // lyrics added
    auto second = scan(folder.path(), first);
    ASSERT_TRUE(second);
    // Any addition, removal, retag or new lyrics file yields a new index object.
    EXPECT_NE(second, first);
    EXPECT_EQ(seen(*second), (std::map<std::string, Seen>{
                                 {"a.wav", {"First, Retagged", "A", "[00:00.00]la"}},
                                 {"new/c.wav", {"Third", "C", "-"}},
                             }));
}

TEST(LibraryScanner, FailsOrStopsWithoutAnIndex) {
    // A missing root gives no index and a non-empty error text.
    ScanResult missing = scanLibrary("/nonexistent/vellora-music", {}, {});
    EXPECT_FALSE(missing.index);
    EXPECT_NE(missing.error, "");

    TempFolder folder;
    writeTone(folder.path() / "a.wav", "A", "");
    std::stop_source stop;
    // Stopped before the scan begins, so it must end without an index.
    stop.request_stop();
    ScanResult stopped = scanLibrary(folder.path(), {}, stop.get_token());
    EXPECT_FALSE(stopped.index);
}

TEST(DemoLibrary, IndexesWithChineseAndLatinNamesAndLyrics) {
    TempFolder folder;
    Status written = writeDemoLibrary(folder.path() / "demo");
    ASSERT_TRUE(written) << written.error();
    auto index = scan(folder.path() / "demo");
    ASSERT_TRUE(index);
    std::map<std::string, Seen> songs = seen(*index);
    // The demo library writes six songs, one of them inside a subfolder.
    EXPECT_EQ(songs.size(), 6u);
    EXPECT_EQ(songs["林间乐队 - 晨光序曲.wav"].title, "晨光序曲");
    EXPECT_NE(songs["林间乐队 - 晨光序曲.wav"].lyrics, "-");
    EXPECT_EQ(songs["cafe.wav"], (Seen{"Café du Soir", "Zoë Marchand", "-"}));
    EXPECT_EQ(songs["合集/Harbour Lights - 蓝色港湾.wav"].artist, "Harbour Lights");
}

}  // namespace
}  // namespace vellora::library

#include "library/song_tags.h"

#include <gtest/gtest.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <fstream>

#include "common/text/gbk_codec.h"
#include "library/demo/tone_wav.h"
#include "tests/support/temp_folder.h"

namespace vellora::library {
namespace {

using vellora::testing::TempFolder;
namespace fs = std::filesystem;

std::string gbk(std::string_view utf8) {
    return text::utf8ToGbk(utf8);
}

// Frames of MPEG-1 Layer III at 128 kbit/s and 44.1 kHz (417 bytes, 1152
// samples each) holding silence: enough of an MP3 for TagLib to tag and time.
std::string mpegFrames(int count) {
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    std::string out;
    for (int i = 0; i < count; ++i) out += frame;
    return out;
}

void writeBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Tag texts as TagLib's strings: for the single-byte kinds, each byte one
// character, which TagLib writes back as that byte.
enum class Kind { Id3v1, Id3v2v3Latin1, Id3v2v4Latin1, Id3v2v4Utf8, Id3v2v3Utf16, RiffInfo };

void tagMp3(const fs::path& file, Kind kind, const std::string& title, const std::string& artist) {
    writeBytes(file, mpegFrames(10));
    TagLib::MPEG::File mp3(file.c_str(), false);
    ASSERT_TRUE(mp3.isValid());
    if (kind == Kind::Id3v1) {
        mp3.ID3v1Tag(true)->setTitle(TagLib::String(title, TagLib::String::Latin1));
        mp3.ID3v1Tag()->setArtist(TagLib::String(artist, TagLib::String::Latin1));
        ASSERT_TRUE(mp3.save(TagLib::MPEG::File::ID3v1));
        return;
    }
    bool latin1 = kind == Kind::Id3v2v3Latin1 || kind == Kind::Id3v2v4Latin1;
    TagLib::String::Type encoding = latin1                      ? TagLib::String::Latin1
                                    : kind == Kind::Id3v2v4Utf8 ? TagLib::String::UTF8
                                                                : TagLib::String::UTF16;
    for (auto [id, value] : {std::pair{"TIT2", title}, std::pair{"TPE1", artist}}) {
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(id), encoding);
        frame->setText(
            TagLib::String(value, latin1 ? TagLib::String::Latin1 : TagLib::String::UTF8));
        mp3.ID3v2Tag(true)->addFrame(frame);
    }
    bool v3 = kind == Kind::Id3v2v3Latin1 || kind == Kind::Id3v2v3Utf16;
    ASSERT_TRUE(mp3.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers,
                         v3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4));
}

// A WAV file with a RIFF INFO list holding the bytes as they are.
void writeInfoWav(const fs::path& file, const std::string& title, const std::string& artist) {
    auto le32 = [](size_t n) {
        std::string out(4, '\0');
        for (size_t i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return out;
    };
    auto field = [&](const char* id, std::string bytes) {
        bytes += '\0';
        std::string chunk = id + le32(bytes.size()) + bytes;
        if (bytes.size() % 2) chunk += '\0';
        return chunk;
    };
    std::string list = "INFO" + field("INAM", title) + field("IART", artist);
    std::string wave = toneWave({.seconds = 0.1}) + "LIST" + le32(list.size()) + list;
    wave.replace(4, 4, le32(wave.size() - 8));
    writeBytes(file, wave);
}

TEST(SongTags, SingleByteTextsReadAsGbkOnlyWhenEveryHighBytePairsInGb2312) {
    struct Case {
        Kind kind;
        std::string title, artist;  // the bytes or, for Unicode frames, the UTF-8 text
        std::string wantTitle, wantArtist;
    } cases[] = {
        // GBK where the format says Latin-1, as Chinese rippers wrote it.
        {Kind::Id3v1, gbk("晴天"), gbk("周杰伦 Jay"), "晴天", "周杰伦 Jay"},
        {Kind::Id3v2v3Latin1, gbk("稻香"), gbk("周杰伦"), "稻香", "周杰伦"},
        {Kind::RiffInfo, gbk("晴天"), gbk("周杰伦"), "晴天", "周杰伦"},
        // True Latin-1: a lone accented letter, or one before an ASCII
        // letter (F6 72 would be a GBK pair), stays Latin-1.
        {Kind::Id3v1, "Caf\xE9", "Beyonc\xE9", "Café", "Beyoncé"},
        {Kind::Id3v2v3Latin1, "J\xF3ga", "Bj\xF6rk", "Jóga", "Björk"},
        {Kind::Id3v2v4Latin1, "Hopp\xEDpolla", "Sigur R\xF3s", "Hoppípolla", "Sigur Rós"},
        {Kind::RiffInfo, "Caf\xE9", "Mot\xF6rhead", "Café", "Motörhead"},
        // Unicode frames and UTF-8 INFO texts are read as they are.
        {Kind::Id3v2v4Utf8, "晴天", "Björk", "晴天", "Björk"},
        {Kind::Id3v2v3Utf16, "稻香", "Sigur Rós", "稻香", "Sigur Rós"},
        {Kind::RiffInfo, "稻香", "Björk", "稻香", "Björk"},
    };
    TempFolder folder;
    int n = 0;
    for (const Case& c : cases) {
        bool wav = c.kind == Kind::RiffInfo;
        fs::path file = folder.path() / ("song" + std::to_string(n++) + (wav ? ".wav" : ".mp3"));
        if (wav) {
            writeInfoWav(file, c.title, c.artist);
        } else {
            tagMp3(file, c.kind, c.title, c.artist);
        }
        SongTags tags = readSongTags(file, file.filename().string());
        EXPECT_EQ(tags.title, c.wantTitle) << file.filename();
        EXPECT_EQ(tags.artist, c.wantArtist) << file.filename();
    }
}

TEST(SongTags, DurationsOfGeneratedFilesWithinATenthOfASecond) {
    TempFolder folder;
    ASSERT_TRUE(writeToneWav(folder.path() / "tagged.wav", {.seconds = 2.5, .title = "Long"}));
    ASSERT_TRUE(writeToneWav(folder.path() / "bare.wav", {.seconds = 0.3}));
    writeBytes(folder.path() / "frames.mp3", mpegFrames(200));              // 200 * 1152 / 44100 s
    tagMp3(folder.path() / "tagged.mp3", Kind::Id3v2v4Utf8, "Tagged", "");  // 10 frames
    folder.write("broken.mp3", "not audio at all");
    struct Case {
        const char* name;
        double seconds;
    } cases[] = {
        {"tagged.wav", 2.5},   {"bare.wav", 0.3},   {"frames.mp3", 5.224},
        {"tagged.mp3", 0.261}, {"broken.mp3", 0.0},
    };
    for (const Case& c : cases) {
        SongTags tags = readSongTags(folder.path() / c.name, c.name);
        EXPECT_NEAR(tags.durationMs / 1000.0, c.seconds, 0.1) << c.name;
    }
}

}  // namespace
}  // namespace vellora::library

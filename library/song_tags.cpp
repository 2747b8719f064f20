#include "library/song_tags.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>

#include <algorithm>

#include "library/cover_art.h"
#include "library/tag_text_handlers.h"

namespace vellora::library {
namespace {

// Tag texts may hold control characters (ID3v2 separates several values by
// a zero); they become spaces, and spaces around the text are dropped.
std::string cleanTagText(const TagLib::String& value) {
    std::string text = value.to8Bit(true);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

SongTags namesFromFileName(std::string_view utf8FileName) {
    std::string_view stem = utf8FileName;
    size_t dot = stem.rfind('.');
    if (dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
    static constexpr std::string_view kSeparator = " - ";
    size_t separator = stem.find(kSeparator);
    if (separator != std::string_view::npos && separator > 0 &&
        separator + kSeparator.size() < stem.size()) {
        return {.title = std::string(stem.substr(separator + kSeparator.size())),
                .artist = std::string(stem.substr(0, separator))};
    }
    return {.title = std::string(stem)};
}

SongTags readSongTags(const std::filesystem::path& file, std::string_view utf8FileName) {
    SongTags names = namesFromFileName(utf8FileName);
    installTagTextHandlers();
    // Read-only: a file opened for writing reports IN_CLOSE_WRITE when
    // closed, and the folder watcher would take every scan for a change.
    TagLib::FileStream stream(file.c_str(), true);
    if (!stream.isOpen()) return names;
    TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Fast);
    if (ref.isNull()) return names;
    if (const TagLib::AudioProperties* audio = ref.audioProperties()) {
        names.durationMs = static_cast<uint32_t>(std::max(0, audio->lengthInMilliseconds()));
    }
    if (std::optional<CoverPicture> cover = embeddedCover(*ref.file())) {
        names.coverExtension = std::move(cover->extension);
    }
    // A WAV file's tag() is its ID3v2 tag alone; what Windows wrote went
    // into its RIFF INFO list, read where the ID3v2 tag says nothing.
    const TagLib::Tag* tags[] = {ref.tag(), nullptr};
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(ref.file())) tags[1] = wav->InfoTag();
    std::string title, artist;
    for (const TagLib::Tag* tag : tags) {
        if (tag == nullptr) continue;
        if (title.empty()) title = cleanTagText(tag->title());
        if (artist.empty()) artist = cleanTagText(tag->artist());
    }
    if (!title.empty()) names.title = std::move(title);
    if (!artist.empty()) names.artist = std::move(artist);
    return names;
}

}  // namespace vellora::library

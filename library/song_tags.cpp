#include "library/song_tags.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>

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

SongNames namesFromFileName(std::string_view utf8FileName) {
    std::string_view stem = utf8FileName;
    size_t dot = stem.rfind('.');
    if (dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
    static constexpr std::string_view kSeparator = " - ";
    size_t separator = stem.find(kSeparator);
    if (separator != std::string_view::npos && separator > 0 &&
        separator + kSeparator.size() < stem.size()) {
        return {std::string(stem.substr(separator + kSeparator.size())),
                std::string(stem.substr(0, separator))};
    }
    return {std::string(stem), {}};
}

SongNames readSongNames(const std::filesystem::path& file, std::string_view utf8FileName) {
    SongNames names = namesFromFileName(utf8FileName);
    // Audio properties are not needed and cost a read of the stream.
    TagLib::FileRef ref(file.c_str(), false);
    if (ref.isNull() || ref.tag() == nullptr) return names;
    std::string title = cleanTagText(ref.tag()->title());
    std::string artist = cleanTagText(ref.tag()->artist());
    if (!title.empty()) names.title = std::move(title);
    if (!artist.empty()) names.artist = std::move(artist);
    return names;
}

}  // namespace vellora::library

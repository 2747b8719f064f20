/*
 * Turns a file name into its lower-case extension, and an extension into the MIME type a song is
 * served with. The empty type marks extensions that the library does not index.
 */
#include "library/audio_formats.h"

#include <array>
#include <utility>

#include "common/text/gbk_text.h"

namespace vellora::library {

std::string lowerExtension(std::string_view fileName) {
    size_t dot = fileName.rfind('.');
    // A name without a dot, or whose only dot is its first character, has no extension. For
    // example, "a.b.MP3" gives "mp3" and "song." gives the empty text.
    if (dot == std::string_view::npos || dot == 0) return {};
    return text::lowerAscii(fileName.substr(dot + 1));
}

std::string_view audioContentType(std::string_view lowerExtension) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
        {"mp3", "audio/mpeg"},
        {"flac", "audio/flac"},
        {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},
        {"opus", "audio/ogg"},
        {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},
        {"wav", "audio/wav"},
        {"aif", "audio/aiff"},
        {"aiff", "audio/aiff"},
        {"wma", "audio/x-ms-wma"},
        {"ape", "audio/x-ape"},
        {"wv", "audio/x-wavpack"},
    }};
    for (const auto& [extension, type] : kTypes) {
        if (extension == lowerExtension) return type;
    }
    return {};
}

}  // namespace vellora::library

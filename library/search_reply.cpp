#include "library/search_reply.h"

#include "library/audio_formats.h"
#include "library/json_text.h"

namespace vellora::library {

namespace {

std::string address(std::string_view host, std::string_view prefix, const Song& song,
                    std::string_view extension) {
    std::string out = "http://";
    out += host;
    out += prefix;
    out += song.id;
    out += '.';
    out += extension;
    return out;
}

}  // namespace

std::string songAddress(std::string_view host, const Song& song) {
    return address(host, kSongPathPrefix, song, song.extension);
}

// An embedded cover wins over the folder picture. With neither, the empty extension makes
// coverAddress return the empty text.
std::string coverExtension(const Song& song) {
    if (!song.embeddedCover.empty()) return song.embeddedCover;
    if (!song.folderCover) return {};
    return lowerExtension(song.folderCover->filename().native());
}

std::string coverAddress(std::string_view host, const Song& song) {
    std::string extension = coverExtension(song);
    return extension.empty() ? std::string() : address(host, kCoverPathPrefix, song, extension);
}

// An empty span still gives a well-formed reply with "data":[].
std::string writeSearchReply(std::span<const ReplySong> songs, int page) {
    std::string out = "{\"code\":200,\"page\":" + std::to_string(page) + ",\"data\":[";
    bool first = true;
    for (const ReplySong& song : songs) {
        if (!first) out += ',';
        first = false;
        out += "{\"duration\":";
        // Duration is written as seconds with three decimals. For 215327 ms it writes 215.327; for
        // 5007 ms the thousandths "7" is padded to "007", giving 5.007. The remainder is below
        // 1000, so the pad count never underflows.
        out += std::to_string(song.durationMs / 1000);
        out += '.';
        std::string thousandths = std::to_string(song.durationMs % 1000);
        out.append(3 - thousandths.size(), '0');
        out += thousandths;
        out += ",\"title\":";
        appendJsonString(out, song.title);
        out += ",\"author\":";
        appendJsonString(out, song.author);
        out += ",\"lrc\":";
        // A song without lyrics gets JSON null rather than an empty string.
        if (song.lyrics) {
            appendJsonString(out, *song.lyrics);
        } else {
            out += "null";
        }
        out += ",\"url\":";
        appendJsonString(out, song.url);
        out += ",\"pic\":";
        appendJsonString(out, song.pic);
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace vellora::library

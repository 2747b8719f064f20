#include "library/search_reply.h"

#include "library/json_text.h"

namespace vellora::library {

std::string songAddress(std::string_view host, const Song& song) {
    std::string address = "http://";
    address += host;
    address += kSongPathPrefix;
    address += song.id;
    address += '.';
    address += song.extension;
    return address;
}

std::string writeSearchReply(std::span<const ReplySong> songs, int page) {
    std::string out = "{\"code\":200,\"page\":" + std::to_string(page) + ",\"data\":[";
    bool first = true;
    for (const ReplySong& song : songs) {
        if (!first) out += ',';
        first = false;
        out += "{\"title\":";
        appendJsonString(out, song.title);
        out += ",\"author\":";
        appendJsonString(out, song.author);
        out += ",\"lrc\":";
        if (song.lyrics) {
            appendJsonString(out, *song.lyrics);
        } else {
            out += "null";
        }
        out += ",\"url\":";
        appendJsonString(out, song.url);
        out += ",\"pic\":\"\"}";
    }
    out += "]}";
    return out;
}

}  // namespace vellora::library

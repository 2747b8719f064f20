// What the tags of a song's file say: its title and artist, else those from
// its file name, and its length.
//
// Thread-safe: TagLib objects are created and destroyed within each call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellora::library {

struct SongTags {
    std::string title{};           // never empty
    std::string artist{};          // may be empty
    uint32_t durationMs = 0;       // 0 when the length is unknown
    std::string coverExtension{};  // of the cover picture in the tags (cover_art.h), or empty
};

// A name without its extension, "Artist - Title" split at the first " - ";
// otherwise the whole stem is the title. No length.
SongTags namesFromFileName(std::string_view utf8FileName);

// Each of title and artist comes from the tags when they carry it (spaces
// around it and control characters do not count), else from the file name.
// The length is TagLib's fast estimate (from the stream's headers, without
// reading the audio through). The cover is only looked for: its bytes are
// read again when it is asked for. A file TagLib cannot read is named by its
// file name alone; never throws.
SongTags readSongTags(const std::filesystem::path& file, std::string_view utf8FileName);

}  // namespace vellora::library

// What a song is called: its title and artist from the file's tags, else
// from its file name.
//
// Thread-safe: TagLib objects are created and destroyed within each call.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vellora::library {

struct SongNames {
    std::string title;   // never empty
    std::string artist;  // may be empty
};

// A name without its extension, "Artist - Title" split at the first " - ";
// otherwise the whole stem is the title.
SongNames namesFromFileName(std::string_view utf8FileName);

// Each of title and artist comes from the tags when they carry it (spaces
// around it and control characters do not count), else from the file name.
// A file TagLib cannot read is named by its file name alone; never throws.
SongNames readSongNames(const std::filesystem::path& file, std::string_view utf8FileName);

}  // namespace vellora::library

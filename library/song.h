// Song: one audio file of the library as the index holds it.
//
// A plain value; immutable once it is in an index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vellora::library {

struct Song {
    std::string id;                    // see song_id.h
    std::filesystem::path file;        // where it lies on disk
    std::string relativePath;          // inside the library, UTF-8, '/' between names
    std::string extension;             // lower case, without the dot
    std::string title;                 // UTF-8, never empty
    std::string artist;                // UTF-8, may be empty
    std::filesystem::path lyricsFile;  // the sidecar .lrc, or empty when there is none
    // What the file looked like when its tags were read; a rescan reads the
    // tags again only when one of these changed.
    uintmax_t size = 0;
    std::filesystem::file_time_type modified;
};

}  // namespace vellora::library

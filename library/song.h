// Song: one audio file of the library as the index holds it.
//
// A plain value; immutable once it is in an index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vellora::library {

struct Song {
    std::string id;                    // see song_id.h
    std::filesystem::path file;        // where it lies on disk
    std::string relativePath;          // inside the library, UTF-8, '/' between names
    std::string extension;             // lower case, without the dot
    std::string title;                 // UTF-8, never empty
    std::string artist;                // UTF-8, may be empty
    uint32_t durationMs = 0;           // the song's length, 0 when unknown
    std::filesystem::path lyricsFile;  // the sidecar .lrc, or empty when there is none
    // The cover: the picture in the tags when there is one (its extension
    // here, its bytes read when asked for), else the folder's picture.
    std::string embeddedCover;  // "jpg", "png", ... or empty
    // cover.jpg or folder.jpg beside it, or null; one path shared by the
    // folder's songs, as a path costs some hundred bytes.
    std::shared_ptr<const std::filesystem::path> folderCover;
    // What the file looked like when its tags were read; a rescan reads the
    // tags again only when one of these changed.
    uintmax_t size = 0;
    std::filesystem::file_time_type modified;
};

}  // namespace vellora::library

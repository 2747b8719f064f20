// Cover pictures: the one embedded in a song's tags (ID3v2 APIC in MP3, WAV
// and AIFF files, MP4 "covr", FLAC and Vorbis/Opus picture blocks), and the
// picture that ripping and download tools leave beside an album's songs
// (cover.jpg, folder.jpg).
//
// Pure functions on the file given; thread-safe, as each call opens its own
// TagLib objects.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace TagLib {
class File;
}

namespace vellora::library {

struct CoverPicture {
    std::string extension;  // "jpg", "png", "gif", "bmp" or "webp", from the image's bytes
    std::string bytes;
};

// The front cover among the file's embedded pictures, else the first one
// whose bytes are an image of a kind above; nullopt when there is none.
std::optional<CoverPicture> embeddedCover(TagLib::File& file);
// The same for a file on disk; nullopt as well when TagLib cannot read it.
std::optional<CoverPicture> readEmbeddedCover(const std::filesystem::path& file);

// Ranks a file name as a folder's cover: 2 for cover.jpg, 1 for folder.jpg
// (.jpeg and .png as well, in any case), 0 for anything else.
int folderCoverRank(std::string_view fileName);

// The MIME type for a cover's extension (as in CoverPicture, or a folder
// cover's lower-case extension), or the empty text.
std::string_view imageContentType(std::string_view lowerExtension);

}  // namespace vellora::library

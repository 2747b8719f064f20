#include "library/lyrics_file.h"

#include <fstream>

#include "library/text_decoding.h"

namespace vellora::library {

std::optional<std::string> readLyricsFile(const std::filesystem::path& file) {
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size == 0 || size > kLargestLyricsFile) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // A file that changes meanwhile is read up to its size at the query.
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.empty()) return std::nullopt;
    return decodeTextFile(bytes);
}

}  // namespace vellora::library

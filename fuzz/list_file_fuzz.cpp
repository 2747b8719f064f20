// Any bytes load as a song list without a crash; what loads saves to bytes
// that load to the same rows, and saving those rows again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/song_list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellora::client;
    std::vector<SongRow> rows = decodeSongList({reinterpret_cast<const char*>(data), size});
    std::string saved = encodeSongList(rows);
    if (decodeSongList(saved) != rows) std::abort();
    if (rows.empty() != saved.empty()) std::abort();
    return 0;
}

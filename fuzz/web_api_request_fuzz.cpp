// Whatever a browser or a script sends the web API, each of its readers
// (request bodies, the search's query string, the guest cookie, the display
// name) answers without a crash: a value that keeps its promises, or an
// error that says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/text/utf8.h"
#include "web/api_requests.h"
#include "web/display_name.h"
#include "web/guest_cookie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellora::web;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    vellora::Result<SongRequestBody> song = parseSongRequestBody(bytes);
    if (song ? song->song.empty() : song.error().empty()) std::abort();

    vellora::Result<uint64_t> row = parseRowIdBody(bytes);
    if (row ? *row == 0 : row.error().empty()) std::abort();

    vellora::Result<SearchQuery> query = parseSearchQuery(bytes);
    if (query && (!vellora::text::isValidUtf8(query->text) || query->page < 1 ||
                  query->page > kMostSearchPage)) {
        std::abort();
    }

    std::string guest = guestIdFromCookies(bytes);
    if (!guest.empty() && guest.size() != 32) std::abort();

    std::string name = displayName(bytes);
    if (name.empty() || !vellora::text::isValidUtf8(name) || name.front() == ' ') std::abort();
    for (char c : name) {
        if ((c >= 0 && c < 0x20) || c == 0x7f) std::abort();
    }
    return 0;
}

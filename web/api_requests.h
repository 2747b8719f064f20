// What the web API reads from a request: the JSON bodies of the request,
// skip and remove calls and the search's query string. Everything here
// comes from anyone on the LAN, so each reader checks all it takes and
// answers a clear error (in Chinese: the page shows it) instead of
// throwing.
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/result.h"

namespace vellora::web {

// POST /api/requests: {"song": "<song id>", "name": "<display name>"}; the
// name may be missing.
struct SongRequestBody {
    std::string song;
    std::string name;  // UTF-8 as sent
};
[[nodiscard]] Result<SongRequestBody> parseSongRequestBody(std::string_view body);

// POST /api/skip and /api/remove: {"id": <row id>}, a whole number from 1.
[[nodiscard]] Result<uint64_t> parseRowIdBody(std::string_view body);

// GET /api/search?q=NAME&page=N: q percent-decoded (a '+' is a space,
// invalid UTF-8 replaced), page 1 when missing, from 1 to kMostSearchPage.
struct SearchQuery {
    std::string text;
    int page = 1;
};
inline constexpr int kMostSearchPage = 10'000;
[[nodiscard]] Result<SearchQuery> parseSearchQuery(std::string_view query);

}  // namespace vellora::web

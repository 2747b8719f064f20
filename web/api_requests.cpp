/*
 * Reads the three untrusted inputs of the web API: the JSON bodies of a song request and of a skip
 * or remove by row id, and the search query string. Bodies are parsed without exceptions into a
 * JSON object, then each field is checked for presence and type; the query is split on '&' and '='
 * and each value percent-decoded before use. Every failure comes back as an Error with a message
 * for the page.
 */
#include "web/api_requests.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/text/hex_digit.h"
#include "common/text/utf8.h"

namespace vellora::web {
namespace {

using nlohmann::json;

// The body as a JSON object, or nothing when it is not one. Parsed without
// exceptions: a malformed body gives a discarded value.
std::optional<json> jsonObject(std::string_view body) {
    // The third argument turns off exceptions, so a malformed body becomes a discarded value.
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

// `text` with %XX and '+' decoded; nothing for a broken escape.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] != '%') {
            decoded += text[i];
        } else {
            // Two digits must follow '%': for "%4", i is 0 and 0 + 2 >= 2, so decoding fails.
            if (i + 2 >= text.size()) return std::nullopt;
            int high = text::hexDigitValue(text[i + 1]);
            int low = text::hexDigitValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // For example "%E6" gives 14 * 16 + 6 = 230, the byte 0xE6.
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return decoded;
}

}  // namespace

Result<SongRequestBody> parseSongRequestBody(std::string_view body) {
    std::optional<json> object = jsonObject(body);
    if (!object) return Error{"请求不是 JSON 对象"};
    auto song = object->find("song");
    if (song == object->end() || !song->is_string() ||
        song->get_ref<const std::string&>().empty()) {
        return Error{"请求里没有歌曲（\"song\"）"};
    }
    SongRequestBody request;
    request.song = song->get<std::string>();
    auto name = object->find("name");
    // A null name counts as missing and leaves the name empty.
    if (name != object->end() && !name->is_null()) {
        if (!name->is_string()) return Error{"名字（\"name\"）应是文字"};
        request.name = name->get<std::string>();
    }
    return request;
}

Result<uint64_t> parseRowIdBody(std::string_view body) {
    std::optional<json> object = jsonObject(body);
    if (!object) return Error{"请求不是 JSON 对象"};
    auto id = object->find("id");
    // is_number_unsigned holds only for a non-negative integer, so -1 (signed), 1.5 and 1e300
    // (floats) fail along with 0.
    if (id == object->end() || !id->is_number_unsigned() || id->get<uint64_t>() == 0) {
        return Error{"请求里没有歌曲的编号（\"id\"）"};
    }
    return id->get<uint64_t>();
}

Result<SearchQuery> parseSearchQuery(std::string_view query) {
    SearchQuery search;
    while (!query.empty()) {
        size_t end = query.find('&');
        std::string_view pair = query.substr(0, end);
        // Drops the pair and its '&'; the last pair has no '&' and empties the query.
        query.remove_prefix(end == std::string_view::npos ? query.size() : end + 1);
        size_t equals = pair.find('=');
        std::string_view name = pair.substr(0, equals);
        std::optional<std::string> value =
            percentDecoded(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
        if (!value) return Error{"查询里有坏掉的 % 转义"};
        if (name == "q") {
            search.text = text::replaceInvalidUtf8(*value);
        } else if (name == "page") {
            int page = 0;
            auto [end_, error] =
                std::from_chars(value->data(), value->data() + value->size(), page);
            // from_chars stops at the first non-digit, so the end check rejects "1x".
            if (error != std::errc{} || end_ != value->data() + value->size() || page < 1 ||
                page > kMostSearchPage) {
                return Error{"页码（page）应是 1 到 10000 的整数"};
            }
            search.page = page;
        }
    }
    return search;
}

}  // namespace vellora::web

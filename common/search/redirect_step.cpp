/*
 * Decides what a request becomes after a redirect status, and sorts header names for whoever
 * rebuilds that request. redirectStep picks the next method and whether the body stays.
 * isBodyHeader and isOriginHeader compare trimmed, lower-cased header names against fixed lists.
 * urlOrigin reduces a URL to scheme, host and port through libcurl's URL parser, so two requests'
 * origins can be compared as plain strings.
 */
#include "common/search/redirect_step.h"

#include <curl/curl.h>

#include <memory>

#include "common/text/gbk_text.h"

namespace vellora::search {
namespace {

// The key is trimmed and lower-cased, so candidates must be written in lower case; " Content-Type
// " matches "content-type".
bool namedOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    std::string key = text::lowerAscii(text::trimText(name));
    for (std::string_view candidate : names) {
        if (key == candidate) return true;
    }
    return false;
}

struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct PartFree {
    void operator()(char* p) const { curl_free(p); }
};

}  // namespace

std::optional<RedirectStep> redirectStep(long status, std::string_view method) {
    std::string verb = text::upperAscii(method);
    switch (status) {
        case 303:
            if (verb == "HEAD") return RedirectStep{verb, true};
            // Only GET keeps its body flag here: POST gives {"GET", false}, GET gives {"GET",
            // true}.
            return RedirectStep{"GET", verb == "GET"};
        case 301:
        case 302:
            // Only POST changes; PUT, for instance, keeps its method and body.
            if (verb == "POST") return RedirectStep{"GET", false};
            return RedirectStep{verb, true};
        case 307:
        case 308:
            return RedirectStep{verb, true};
        default:
            return std::nullopt;
    }
}

bool isBodyHeader(std::string_view name) {
    return namedOneOf(name, {"content-length", "content-type", "content-encoding",
                             "content-language", "content-location"});
}

bool isOriginHeader(std::string_view name) {
    return namedOneOf(name, {"host", "cookie", "authorization"});
}

std::string urlOrigin(std::string_view url) {
    std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return {};
    }
    auto part = [&](CURLUPart which, unsigned int flags) {
        char* raw = nullptr;
        if (curl_url_get(parsed.get(), which, &raw, flags) != CURLUE_OK) return std::string();
        // Frees libcurl's copy once lowerAscii has made its own string from it.
        std::unique_ptr<char, PartFree> owned(raw);
        return text::lowerAscii(raw);
    };
    std::string scheme = part(CURLUPART_SCHEME, 0);
    std::string host = part(CURLUPART_HOST, 0);
    std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (scheme.empty() || host.empty()) return {};
    return scheme + "://" + host + ":" + port;
}

}  // namespace vellora::search

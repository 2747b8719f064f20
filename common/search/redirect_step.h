// What following a redirect changes in a request.
//
// WebRequest follows redirects itself rather than leaving it to libcurl:
// libcurl turns a POST into a GET after a 301, 302 or 303 but still sends
// the caller's own Content-Length line, so the next server waits for a body
// that never comes. Here the request that follows a redirect is built
// afresh: its method by the rules below, and without the body and the body's
// header lines when the method became GET.
//
// Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora::search {

// The most redirects one request follows; one more is a failure.
inline constexpr int kMaxRedirects = 10;

struct RedirectStep {
    std::string method;  // upper case, as it goes out
    bool keepsBody;      // false: no body and none of its header lines
};

// The next request after a response with `status` to a `method` request, or
// nothing when the status is not a redirect that is followed (301, 302, 303,
// 307, 308). 303 turns every method but HEAD into GET; 301 and 302 turn POST
// into GET; 307 and 308 keep the method and the body.
std::optional<RedirectStep> redirectStep(long status, std::string_view method);

// Whether a header line named `name` describes the body (Content-Length,
// Content-Type, Content-Encoding, Content-Language, Content-Location),
// letter case and surrounding blanks aside. These go only with a body.
bool isBodyHeader(std::string_view name);

// Whether a header line named `name` is one that is sent only to the
// request's first origin (Host, Cookie, Authorization): a redirect to
// another scheme, host or port does not carry them, as libcurl does not.
bool isOriginHeader(std::string_view name);

// "scheme://host:port" of an absolute http or https URL, lower case, with
// the scheme's port when none is written; empty when it cannot be read.
std::string urlOrigin(std::string_view url);

}  // namespace vellora::search

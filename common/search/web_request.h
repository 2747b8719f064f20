// WebRequest: one synchronous HTTP request, on libcurl, that carries the
// process's cookies (cookie_store.h) from one request to the next.
//
// Fill in the request's fields, call send(); it returns the response body
// as raw bytes (never decoded, whatever Content-Encoding says) and fills the
// out fields. A failure (malformed URL, unreachable host, refused
// connection, time-out) returns the empty byte string with empty
// responseHeaders and responseCookies; the cookie steps run all the same.
// The status code is never looked at: an error page's body is a body.
//
// Runs on its caller's thread, which must not be a GUI thread: the call
// blocks until the response is complete or a time-out runs out, and never
// longer than its transferDeadline (kTransferDeadline). Each call
// has its own curl handle; the only state shared between calls and threads
// is the thread-safe CookieStore.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vellora::search {

// The longest one request may take from start to end, redirects included: a
// reply that keeps arriving a byte at a time is cut off here, so a search
// never holds its thread for ever.
inline constexpr std::chrono::milliseconds kTransferDeadline = std::chrono::seconds(60);

struct WebRequest {
    // The request URL (http or https); also the Referer of the default
    // header block.
    std::string url;
    // ASCII letters are upper-cased; empty means GET.
    std::string method;
    // Sent when bodyBytes is empty.
    std::string body;
    // In: cookies to add. Out: the merged cookie string (see send()).
    std::string cookies;
    // Out: the name=value pairs that the response's Set-Cookie lines set.
    std::string responseCookies;
    // In/out: header lines separated by CR LF. Each line with a ":" is one
    // header, its name the text before the first ":" and its value all the
    // text after it, untouched (the blank after the colon, later colons).
    // Lines without ":" are skipped. When empty, it receives the default
    // block: Referer (the URL), Accept, Accept-Language, User-Agent and
    // Content-Type (a form body).
    std::string headers;
    // In/out: the target of the response's Location line (a line that
    // begins "Location:"), trimmed, as the server sent it (a relative target
    // stays relative). When the response has none and this is empty, it
    // receives responseHeaders. Only a line that begins with "Location:" in
    // that letter case counts: a line holding it further on, or spelt
    // "location:", is no redirect target (read that way on purpose: the
    // name of a header is what starts its line).
    std::string redirectLocation;
    // True returns a redirect response as it is instead of following it.
    // Followed redirects (up to kMaxRedirects) change the method as
    // redirect_step.h says; a request that turned into a GET goes without
    // its body and without the body's header lines (Content-Length,
    // Content-Type, ...), and a redirect to another origin goes without the
    // caller's Host, Cookie and Authorization lines.
    bool noRedirect = false;
    // -1 leaves libcurl's own time-outs; 0 or less means 15 seconds; n > 0
    // means n seconds (see timeoutMilliseconds()).
    int timeoutSeconds = 0;
    // The whole request, redirects included, fails when it runs longer than
    // this, whatever timeoutSeconds says. Tests shorten it.
    std::chrono::milliseconds transferDeadline = kTransferDeadline;
    // Out: the response's header lines, each ending in CR LF, without the
    // status line. After redirects, those of the final response.
    std::string responseHeaders;
    // Sent instead of body when not empty.
    std::string bodyBytes;

    // Sends the request and returns the response body.
    //
    // Cookies: the process store's cookies for the URL's cookie domain (the
    // host's last two labels) are merged with `cookies` (the caller's
    // entries replace stored ones of the same name) and go out as the first
    // header, "Cookie". The response's Set-Cookie lines (a line that begins
    // "Set-Cookie:", letter case significant) give responseCookies: each
    // line's text up to its first ";". A line that holds "Set-Cookie:" only
    // further on sets nothing: like the Location line, a header is read by
    // the name that starts its line. Those are merged into `cookies`, and
    // every entry of the result is written back to the store.
    std::string send();
};

// The one time-out that a request gives each phase, in milliseconds, or
// nothing for timeoutSeconds -1 (libcurl's own time-outs stay). Computed in
// 64 bits, so no value overflows.
//
// How the four phases map onto libcurl: name resolution and connecting are
// one phase in libcurl, bounded by CURLOPT_CONNECTTIMEOUT_MS = this value.
// Sending the request and receiving the response are bounded together by an
// IdleWatch (idle_watch.h) of this value: a transfer that moves no byte that
// long after connecting, waiting to send or to receive, is ended. The whole
// transfer is bounded apart from these by WebRequest::transferDeadline.
std::optional<long> timeoutMilliseconds(int timeoutSeconds);

}  // namespace vellora::search

#include "common/search/web_request.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/search/cookie_merge.h"
#include "common/search/cookie_store.h"
#include "common/search/idle_watch.h"
#include "common/search/redirect_step.h"
#include "common/search/url_host.h"
#include "common/text/gbk_text.h"

namespace vellora::search {
namespace {

// A larger body is taken for a failure rather than held in memory.
constexpr size_t kMaxBodyBytes = size_t{256} << 20;

struct EasyCleanup {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// curl_global_init is not thread-safe; a function-local static runs it once
// for the whole process, whichever thread asks first.
bool curlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

std::string defaultRequestHeaders(const std::string& url) {
    return "Referer: " + url +
           "\r\nAccept: */*"
           "\r\nAccept-Language: zh-cn"
           "\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)"
           "\r\nContent-Type: application/x-www-form-urlencoded";
}

// The request headers as libcurl takes them. libcurl sends "Name:value"
// exactly as given, but leaves out a header whose value is blank: for that,
// "Name;" is its way of sending "Name:" with an empty value.
class HeaderList {
  public:
    bool add(std::string_view name, std::string_view value) {
        bool blank = value.find_first_not_of(" \t") == std::string_view::npos;
        std::string line = std::string(name) + (blank ? ";" : ":" + std::string(value));
        curl_slist* appended = curl_slist_append(list_.get(), line.c_str());
        if (!appended) return false;
        list_.release();
        list_.reset(appended);
        return true;
    }
    curl_slist* get() const { return list_.get(); }

  private:
    std::unique_ptr<curl_slist, SlistFree> list_;
};

struct Response {
    std::string body;
    std::string headers;
    uint64_t headerBytes = 0;  // every header byte received, for the idle watch
};

// What libcurl's progress and pre-request callbacks look at.
struct Progress {
    std::optional<IdleWatch> watch;  // none: libcurl's own time-outs
    const Response* response = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& body = static_cast<Response*>(user)->body;
    size_t bytes = size * count;
    if (body.size() + bytes > kMaxBodyBytes) return 0;  // ends the transfer as failed
    body.append(data, bytes);
    return bytes;
}

// libcurl hands over one header line at a time, the status line of every
// response included (a followed redirect, a "100 Continue"): each status
// line starts the text afresh, so the final response's headers remain.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<Response*>(user);
    auto& headers = response->headers;
    size_t bytes = size * count;
    response->headerBytes += bytes;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        headers.clear();
    } else if (!line.empty()) {
        headers.append(line).append("\r\n");
    }
    return bytes;
}

// Called once the connection is made, right before the request goes out.
int onConnected(void* user, char*, char*, int, int) {
    auto* progress = static_cast<Progress*>(user);
    if (progress->watch) progress->watch->connected(IdleWatch::Clock::now());
    return CURL_PREREQFUNC_OK;
}

// Nonzero ends the transfer as failed.
int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* progress = static_cast<Progress*>(user);
    if (!progress->watch) return 0;
    uint64_t moved = static_cast<uint64_t>(received) + static_cast<uint64_t>(sent) +
                     progress->response->headerBytes;
    return progress->watch->expired(IdleWatch::Clock::now(), moved) ? 1 : 0;
}

// Sets the method and body of one request on a handle that may have sent
// another before (a followed redirect).
void setMethod(CURL* h, const std::string& verb, const std::string* payload) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    if (verb == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (verb == "GET" && (!payload || payload->empty())) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        static const std::string kNoBody;
        const std::string& bytes = payload ? *payload : kNoBody;
        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, bytes.data());
        if (verb != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<long> timeoutMilliseconds(int timeoutSeconds) {
    if (timeoutSeconds == -1) return std::nullopt;
    return timeoutSeconds <= 0 ? 15000L : static_cast<long>(timeoutSeconds) * 1000L;
}

std::string WebRequest::send() {
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<CURL, EasyCleanup> curl(curlReady() ? curl_easy_init() : nullptr);
    if (!curl) return {};
    CURL* h = curl.get();

    std::string verb = method.empty() ? "GET" : text::upperAscii(method);
    if (headers.empty()) headers = defaultRequestHeaders(url);

    // Cookies going out: the store's, then the caller's over them.
    std::string cookieDomain = urlHost(url, true);
    std::string stored = readCookieStore(cookieDomain);
    cookies = mergeCookieStrings(stored, cookies);
    std::vector<std::pair<std::string, std::string>> lines;
    if (!cookies.empty()) lines.emplace_back("Cookie", " " + cookies);
    for (const std::string& line : text::cutText(headers, "\r\n")) {
        // ":" is below 0x40 and never the second byte of a character.
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        lines.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }

    Response response;
    Progress progress;
    progress.response = &response;
    std::optional<long> phaseMs = timeoutMilliseconds(timeoutSeconds);
    if (phaseMs) progress.watch.emplace(std::chrono::milliseconds(*phaseMs));
    const std::string& payload = bodyBytes.empty() ? body : bodyBytes;
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM on worker threads
    curl_easy_setopt(h, CURLOPT_PROXY, "");     // straight to the host, whatever the environment
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // HTTP/1.1 keeps header names as the server writes them (HTTP/2 would
    // lower-case them, and lower-case Set-Cookie lines are not read).
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Redirects are followed below, one request at a time (redirect_step.h).
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &progress);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    // CURLOPT_ACCEPT_ENCODING stays unset: the body comes back undecoded.
    if (phaseMs) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, *phaseMs);

    const std::string firstOrigin = urlOrigin(url);
    std::string target = url;
    bool withBody = true;
    bool completed = false;
    for (int redirects = 0;; ++redirects) {
        // The caller's header lines, less those this request must not carry.
        bool sameOrigin = redirects == 0 || urlOrigin(target) == firstOrigin;
        HeaderList headerList;
        bool listComplete = true;
        for (const auto& [name, value] : lines) {
            if (!withBody && isBodyHeader(name)) continue;
            if (!sameOrigin && isOriginHeader(name)) continue;
            listComplete = listComplete && headerList.add(name, value);
        }
        auto left = transferDeadline - std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started);
        if (!listComplete || left.count() <= 0) break;
        curl_easy_setopt(h, CURLOPT_URL, target.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        setMethod(h, verb, withBody ? &payload : nullptr);
        response = {};
        if (curl_easy_perform(h) != CURLE_OK) break;

        long status = 0;
        char* next = nullptr;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
        std::optional<RedirectStep> step;
        if (!noRedirect && next) step = redirectStep(status, verb);
        if (!step) {
            completed = true;
            break;
        }
        if (redirects == kMaxRedirects) break;
        target = next;
        verb = step->method;
        withBody = withBody && step->keepsBody;
    }
    if (!completed) response = {};

    responseHeaders = std::move(response.headers);
    responseCookies.clear();
    // A header is read by the name that begins its line; "Location:" or
    // "Set-Cookie:" further on in a line is part of another header's value.
    for (const std::string& line : text::cutText(responseHeaders, "\r\n")) {
        if (startsWith(line, "Location:")) {
            redirectLocation = text::trimText(std::string_view(line).substr(9));
        } else if (startsWith(line, "Set-Cookie:")) {
            // The name=value pair ends at the first ";" (the attributes
            // follow it) or with the line.
            std::string_view pair = std::string_view(line).substr(11);
            responseCookies += text::trimText(pair.substr(0, pair.find(';')));
            responseCookies += "; ";
        }
    }
    mergeCookieStrings(cookies, responseCookies);
    writeCookieStore(cookieDomain, cookies);
    if (redirectLocation.empty()) redirectLocation = responseHeaders;
    return std::move(response.body);
}

}  // namespace vellora::search

#include "common/search/web_request.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "common/search/cookie_merge.h"
#include "common/search/cookie_store.h"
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
    auto& headers = static_cast<Response*>(user)->headers;
    size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        headers.clear();
    } else if (!line.empty()) {
        headers.append(line).append("\r\n");
    }
    return bytes;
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
    std::unique_ptr<CURL, EasyCleanup> curl(curlReady() ? curl_easy_init() : nullptr);
    if (!curl) return {};
    CURL* h = curl.get();

    std::string verb = method.empty() ? "GET" : text::upperAscii(method);
    if (headers.empty()) headers = defaultRequestHeaders(url);

    // Cookies going out: the store's, then the caller's over them.
    std::string cookieDomain = urlHost(url, true);
    std::string stored = readCookieStore(cookieDomain);
    cookies = mergeCookieStrings(stored, cookies);
    HeaderList headerList;
    bool listComplete = cookies.empty() || headerList.add("Cookie", " " + cookies);
    for (const std::string& line : text::cutText(headers, "\r\n")) {
        // ":" is below 0x40 and never the second byte of a character.
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        listComplete = listComplete && headerList.add(std::string_view(line).substr(0, colon),
                                                      std::string_view(line).substr(colon + 1));
    }

    Response response;
    const std::string& payload = bodyBytes.empty() ? body : bodyBytes;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM on worker threads
    curl_easy_setopt(h, CURLOPT_PROXY, "");     // straight to the host, whatever the environment
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // HTTP/1.1 keeps header names as the server writes them (HTTP/2 would
    // lower-case them, and lower-case Set-Cookie lines are not read).
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, noRedirect ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);
    // CURLOPT_ACCEPT_ENCODING stays unset: the body comes back undecoded.
    if (std::optional<long> ms = timeoutMilliseconds(timeoutSeconds)) {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, *ms);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, *ms / 1000);
    }
    if (verb == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (verb == "GET" && payload.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.data());
        if (verb != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }
    if (!listComplete || curl_easy_perform(h) != CURLE_OK) response = {};

    responseHeaders = std::move(response.headers);
    responseCookies.clear();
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

#include "common/search/web_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "common/search/cookie_store.h"
#include "common/search/search_form.h"
#include "common/text/gbk_text.h"
#include "tests/support/fake_http_server.h"

namespace vellora::search {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vellora::testing::FakeHttpServer;
using vellora::testing::RecordedRequest;

std::string ok(std::string_view body) {
    return FakeHttpServer::response("200 OK", "", body);
}

// Every test speaks to a host of its own under ".localhost" (which libcurl
// resolves to the loopback address), so that no cookie of one test reaches
// another through the process's cookie store.
std::string url(const FakeHttpServer& server, std::string_view host, std::string_view path = "/") {
    return "http://" + std::string(host) + ".localhost:" + std::to_string(server.port()) +
           std::string(path);
}

// The header lines of a request that libcurl adds on its own: Host (unless
// given), and Accept and Content-Type when the caller gives none.
std::vector<std::string> linesExcept(const RecordedRequest& r, std::vector<std::string> names) {
    std::vector<std::string> lines;
    for (const std::string& line : r.headerLines) {
        bool skip = false;
        for (const std::string& name : names) skip = skip || line.rfind(name + ":", 0) == 0;
        if (!skip) lines.push_back(line);
    }
    return lines;
}

TEST(WebRequest, MethodIsUpperCasedAndEmptyMeansGet) {
    FakeHttpServer server([](const RecordedRequest&) { return ok("fine"); });
    WebRequest post;
    post.url = url(server, "method");
    post.method = "post";
    post.body = "a=1";
    EXPECT_EQ(post.send(), "fine");
    WebRequest get;
    get.url = url(server, "method", "/x?y=1");
    EXPECT_EQ(get.send(), "fine");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "POST / HTTP/1.1");
    EXPECT_EQ(requests[0].body, "a=1");
    EXPECT_EQ(requests[1].requestLine, "GET /x?y=1 HTTP/1.1");
}

TEST(WebRequest, EmptyHeadersGetTheDefaultBlock) {
    FakeHttpServer server([](const RecordedRequest&) { return ok(""); });
    WebRequest request;
    request.url = url(server, "defaults", "/page");
    request.send();
    std::string block =
        "Referer: " + request.url +
        "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE "
        "9.0; Windows NT 6.1; Trident/5.0)\r\nContent-Type: application/x-www-form-urlencoded";
    EXPECT_EQ(request.headers, block);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_THAT(linesExcept(server.requests()[0], {"Host"}),
                ElementsAre("Referer: " + request.url, "Accept: */*", "Accept-Language: zh-cn",
                            "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; "
                            "Trident/5.0)",
                            "Content-Type: application/x-www-form-urlencoded"));
}

TEST(WebRequest, TheSearchBlockArrivesExactly) {
    FakeHttpServer server([](const RecordedRequest&) { return ok(""); });
    std::string host = "search.localhost:" + std::to_string(server.port());
    std::string body = searchBody("a", "qq", 1);
    WebRequest request;
    request.url = searchUrl(host);
    request.method = "POST";
    request.body = body;
    request.headers = searchHeaders(host, body.size());
    request.send();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.requestLine, "POST /music/so/ HTTP/1.1");
    // Lines 2 to 12 of the block, each exactly, in order, and nothing else:
    // the request line is no header.
    std::vector<std::string> block = text::cutText(request.headers, "\r\n");
    EXPECT_EQ(r.headerLines, std::vector<std::string>(block.begin() + 1, block.end()));
    EXPECT_EQ(r.body, body);
}

TEST(WebRequest, HeaderLinesKeepEverythingAfterTheFirstColon) {
    FakeHttpServer server([](const RecordedRequest&) { return ok(""); });
    WebRequest request;
    request.url = url(server, "lines");
    request.cookies = "c=1";
    request.headers =
        "GET / HTTP/1.1\r\n"  // no colon: not sent
        "X-Url: http://a.b:8080/c?d=e:f\r\n"
        "X-Tight:value\r\n"
        "X-Spaced:  two spaces \r\n"
        "X-Empty:\r\n"
        "\r\n"
        "Accept: text/plain\r\n"
        "Content-Type: text/plain\r\n"
        "Cookie: extra=1";
    request.send();
    ASSERT_EQ(server.requests().size(), 1u);
    // libcurl sends each line as it was given: no blank added after a tight
    // colon, none removed after a spaced one.
    EXPECT_THAT(linesExcept(server.requests()[0], {"Host"}),
                ElementsAre("Cookie: c=1;", "X-Url: http://a.b:8080/c?d=e:f", "X-Tight:value",
                            "X-Spaced:  two spaces ", "X-Empty:", "Accept: text/plain",
                            "Content-Type: text/plain", "Cookie: extra=1"));

    WebRequest single;
    single.url = url(server, "lines");
    single.headers = "X-Only: one";
    single.send();
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_THAT(linesExcept(server.requests()[1], {"Host", "Accept", "Cookie"}),
                ElementsAre("X-Only: one"));
}

TEST(WebRequest, BodyBytesGoInsteadOfBody) {
    FakeHttpServer server([](const RecordedRequest&) { return ok(""); });
    using namespace std::string_literals;
    WebRequest request;
    request.url = url(server, "bytes");
    request.method = "PUT";
    request.body = "ignored";
    request.bodyBytes =
        "\0\x01\xFF"
        "bin"s;
    request.send();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine, "PUT / HTTP/1.1");
    EXPECT_EQ(server.requests()[0].body, request.bodyBytes);
}

TEST(WebRequest, TimeOutValues) {
    EXPECT_EQ(timeoutMilliseconds(-1), std::nullopt);  // libcurl's own stay
    EXPECT_EQ(timeoutMilliseconds(0), 15000);
    EXPECT_EQ(timeoutMilliseconds(-5), 15000);
    EXPECT_EQ(timeoutMilliseconds(30), 30000);
    EXPECT_EQ(timeoutMilliseconds(2147484), 2147484000L);  // no overflow
}

TEST(WebRequest, AServerThatNeverAnswersTimesOut) {
    FakeHttpServer server([&](const RecordedRequest&) {
        server.waitForStop(std::chrono::seconds(20));
        return ok("too late");
    });
    WebRequest request;
    request.url = url(server, "silent");
    request.timeoutSeconds = 1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(request.send(), "");
    // One second and some, not the 15 of the default.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(request.responseHeaders, "");
}

TEST(WebRequest, RedirectsAreFollowedUnlessSwitchedOff) {
    FakeHttpServer server([](const RecordedRequest& r) {
        if (r.requestLine.find(" /old ") != std::string::npos) {
            return FakeHttpServer::response("302 Found", "Location: /new\r\n", "moved");
        }
        return ok("new place");
    });
    WebRequest stay;
    stay.url = url(server, "redirect", "/old");
    stay.noRedirect = true;
    EXPECT_EQ(stay.send(), "moved");
    EXPECT_EQ(stay.redirectLocation, "/new");
    EXPECT_EQ(server.requests().size(), 1u);

    WebRequest follow;
    follow.url = url(server, "redirect", "/old");
    EXPECT_EQ(follow.send(), "new place");
    EXPECT_EQ(server.requests().size(), 3u);
    // Only the final response's headers; it has no Location line.
    EXPECT_THAT(follow.responseHeaders, ::testing::Not(::testing::HasSubstr("Location")));
    EXPECT_EQ(follow.redirectLocation, follow.responseHeaders);
}

TEST(WebRequest, ResponseHeadersAndLocation) {
    FakeHttpServer server([](const RecordedRequest&) {
        return FakeHttpServer::response("200 OK",
                                        "Content-Type: text/plain\r\n"
                                        "Content-Location: /elsewhere.txt\r\n",
                                        "x");
    });
    WebRequest request;
    request.url = url(server, "headers");
    request.send();
    EXPECT_EQ(request.responseHeaders,
              "Content-Type: text/plain\r\nContent-Location: /elsewhere.txt\r\n"
              "Content-Length: 1\r\nConnection: close\r\n");
    // Content-Location is no redirect target.
    EXPECT_EQ(request.redirectLocation, request.responseHeaders);

    WebRequest kept;
    kept.url = url(server, "headers");
    kept.redirectLocation = "as given";
    kept.send();
    EXPECT_EQ(kept.redirectLocation, "as given");
}

TEST(WebRequest, SetCookieLinesAndTheStore) {
    FakeHttpServer server([](const RecordedRequest& r) {
        if (r.requestLine.find(" /set ") != std::string::npos) {
            return FakeHttpServer::response("200 OK",
                                            "Set-Cookie: sid=abc; Path=/; HttpOnly\r\n"
                                            "set-cookie: lower=1; Path=/\r\n"
                                            "Set-Cookie: theme=dark\r\n"
                                            "Set-Cookie: gone=deleted; Path=/\r\n",
                                            "");
        }
        return ok("");
    });
    WebRequest set;
    set.url = url(server, "one.jar", "/set");
    set.cookies = "mine=1; gone=1";
    set.send();
    // Two Set-Cookie lines with attributes and one without; the lower-case
    // line is no Set-Cookie line.
    EXPECT_EQ(set.responseCookies, "sid=abc; theme=dark; gone=deleted;");
    EXPECT_EQ(set.cookies, "mine=1; sid=abc; theme=dark;");
    EXPECT_EQ(readCookieStore("jar.localhost"), "mine=1; sid=abc; theme=dark");

    // The next request to the same two-label domain, on another host,
    // carries them; one to another domain does not.
    WebRequest next;
    next.url = url(server, "two.jar", "/next");
    next.send();
    WebRequest other;
    other.url = url(server, "stranger", "/next");
    other.send();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Host is libcurl's own; the Cookie header comes first of ours.
    EXPECT_EQ(linesExcept(requests[1], {"Host"}).at(0), "Cookie: mine=1; sid=abc; theme=dark;");
    EXPECT_THAT(linesExcept(requests[2], {"Host", "Referer", "Accept", "Accept-Language",
                                          "User-Agent", "Content-Type"}),
                IsEmpty());
}

TEST(WebRequest, BodiesComeBackUndecoded) {
    std::string gzipped = "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\x4B\x04\x00";
    FakeHttpServer server([&](const RecordedRequest&) {
        return FakeHttpServer::response("200 OK", "Content-Encoding: gzip\r\n", gzipped);
    });
    WebRequest request;
    request.url = url(server, "gzip");
    request.headers = "Accept-Encoding: gzip, deflate";
    EXPECT_EQ(request.send(), gzipped);
}

TEST(WebRequest, ARefusedConnectionReturnsNothingButKeepsCookies) {
    WebRequest request;
    request.url = "http://refused.localhost:" + std::to_string(FakeHttpServer::closedPort()) + "/";
    request.cookies = " c=1 ";
    request.redirectLocation = "";
    EXPECT_EQ(request.send(), "");
    EXPECT_EQ(request.responseHeaders, "");
    EXPECT_EQ(request.responseCookies, "");
    EXPECT_EQ(request.redirectLocation, "");
    EXPECT_EQ(request.cookies, "c=1;");
    EXPECT_EQ(readCookieStore("refused.localhost"), "c=1");

    WebRequest malformed;
    malformed.url = "no scheme at all";
    EXPECT_EQ(malformed.send(), "");
}

}  // namespace
}  // namespace vellora::search

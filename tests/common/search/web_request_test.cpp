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

TEST(WebRequest, AServiceSilentPastTheReceiveTimeOutFails) {
    // The service answers four seconds after the request; the receive
    // time-out is one. libcurl's averaged speed check counted the request
    // body's bytes for some five seconds more and so took the late answer.
    FakeHttpServer server([&](const RecordedRequest&) {
        server.waitForStop(std::chrono::seconds(4));
        return ok("too late");
    });
    WebRequest request;
    request.url = url(server, "late");
    request.method = "POST";
    request.body = std::string(200, 'b');
    request.timeoutSeconds = 1;
    EXPECT_EQ(request.send(), "");
    EXPECT_EQ(request.responseHeaders, "");
}

TEST(WebRequest, AReplyThatKeepsDrippingEndsAtTheTransferDeadline) {
    // Bytes keep arriving, so no phase time-out fires; 80 bytes at one per
    // 100 ms take eight seconds, the deadline is one.
    FakeHttpServer server([](const RecordedRequest&) { return ok(std::string(20, 'x')); });
    server.dripResponses(std::chrono::milliseconds(100));
    WebRequest request;
    request.url = url(server, "drip");
    request.transferDeadline = std::chrono::seconds(1);
    EXPECT_EQ(request.send(), "");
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

// A search posted to /old, which answers with `status` and "Location: /new"
// (or `location`); /new answers "new place". Returns the two requests.
struct RedirectedSearch {
    std::string reply;
    std::vector<RecordedRequest> requests;
    std::string firstHost;  // the host:port of the first request
};

RedirectedSearch postThroughRedirect(std::string_view status, std::string_view hostLabel,
                                     std::string location = "/new") {
    FakeHttpServer server([&](const RecordedRequest& r) {
        if (r.requestLine.find(" /old ") == std::string::npos) return ok("new place");
        // "PORT" in the target stands for the server's own port, read from
        // the request's Host line.
        std::string target = location;
        if (size_t at = target.find("PORT"); at != std::string::npos) {
            for (const std::string& line : r.headerLines) {
                if (line.rfind("Host:", 0) == 0)
                    target.replace(at, 4, line.substr(line.rfind(':') + 1));
            }
        }
        return FakeHttpServer::response(status, "Location: " + target + "\r\n", "moved");
    });
    std::string host = std::string(hostLabel) + ".localhost:" + std::to_string(server.port());
    std::string body = searchBody("a", "qq", 1);
    WebRequest request;
    request.url = "http://" + host + "/old";
    request.method = "POST";
    request.body = body;
    request.headers = searchHeaders(host, body.size());
    request.cookies = "sid=1";
    RedirectedSearch result{request.send(), {}, host};
    result.requests = server.requests();
    return result;
}

std::vector<std::string> withoutLines(std::vector<std::string> lines,
                                      std::vector<std::string> names) {
    std::erase_if(lines, [&](const std::string& line) {
        for (const std::string& name : names) {
            if (line.rfind(name + ":", 0) == 0) return true;
        }
        return false;
    });
    return lines;
}

TEST(WebRequest, ARedirectThatTurnsAPostIntoAGetSendsNoBodyLines) {
    // The search's own header block carries "Content-Length: 34": a GET that
    // still sent it would leave the next server waiting for a body.
    struct Case {
        std::string_view status;
        std::string_view methodAfter;
        bool bodyKept;
    };
    for (const Case& c :
         {Case{"301 Moved Permanently", "GET", false}, Case{"302 Found", "GET", false},
          Case{"303 See Other", "GET", false}, Case{"307 Temporary Redirect", "POST", true},
          Case{"308 Permanent Redirect", "POST", true}}) {
        SCOPED_TRACE(c.status);
        RedirectedSearch search =
            postThroughRedirect(c.status, "hop" + std::string(c.status, 0, 3));
        EXPECT_EQ(search.reply, "new place");
        ASSERT_EQ(search.requests.size(), 2u);
        const RecordedRequest& first = search.requests[0];
        const RecordedRequest& second = search.requests[1];
        EXPECT_EQ(second.requestLine, std::string(c.methodAfter) + " /new HTTP/1.1");
        if (c.bodyKept) {
            EXPECT_EQ(second.body, first.body);
            EXPECT_EQ(second.headerLines, first.headerLines);
        } else {
            EXPECT_EQ(second.body, "");
            // Every other line as before, in order, the Host and Cookie lines
            // included (same origin).
            EXPECT_EQ(second.headerLines,
                      withoutLines(first.headerLines, {"Content-Length", "Content-Type"}));
        }
    }
}

TEST(WebRequest, ARedirectToAnotherOriginCarriesNoHostOrCookieLine) {
    RedirectedSearch search =
        postThroughRedirect("307 Temporary Redirect", "origin", "http://127.0.0.1:PORT/new");
    EXPECT_EQ(search.reply, "new place");
    ASSERT_EQ(search.requests.size(), 2u);
    const RecordedRequest& second = search.requests[1];
    EXPECT_EQ(second.body, search.requests[0].body);
    std::vector<std::string> expected =
        withoutLines(search.requests[0].headerLines, {"Host", "Cookie"});
    // libcurl writes the Host line of the new origin itself.
    EXPECT_EQ(withoutLines(second.headerLines, {"Host"}), expected);
    EXPECT_THAT(second.headerLines, ::testing::Contains(::testing::StartsWith("Host: 127.0.0.1:")));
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
                                            "X-Note: Set-Cookie: forged=1\r\n"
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
    // line, and one that holds "Set-Cookie:" only after its own name, set
    // nothing.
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

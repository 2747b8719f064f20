// The web API's pure parts: what it reads from a request, the names and
// cookies it takes, the key it keeps and the JSON it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "common/text/gbk_codec.h"
#include "tests/support/temp_folder.h"
#include "web/api_requests.h"
#include "web/display_name.h"
#include "web/guest_cookie.h"
#include "web/operator_key.h"
#include "web/page_json.h"

namespace vellora::web {
namespace {

// Each case runs displayName on typed text; in the last one, 31 x's plus a space plus three
// Chinese characters make 35 characters, the cut to 32 keeps the x's and the space, and the
// trailing space is then trimmed, leaving 31 x's.
TEST(DisplayName, TrimmedCleanedAndCut) {
    struct Case {
        std::string typed, shown;
    } cases[] = {
        {"  小明 ", "小明"},
        {"", "访客"},
        {" \t\u3000 ", "访客"},  // only spaces
        {"a\x07"
         "b\nc\x7f",
         "abc"},                                                   // control characters go
        {"\xff\xfe王\xc3", "王"},                                  // so do bytes of no character
        {"张 三", "张 三"},                                        // a space inside stays
        {std::string(40, 'x'), std::string(32, 'x')},              // cut to 32 characters
        {std::string(31, 'x') + " 长名字", std::string(31, 'x')},  // not ending in a space
    };
    for (const Case& c : cases) EXPECT_EQ(displayName(c.typed), c.shown) << c.typed;
    // Characters, not bytes: 40 Chinese characters keep 32.
    std::string chinese;
    // Each of these characters is three UTF-8 bytes, so keeping 32 characters gives 96 bytes,
    // where a cut by bytes would give 32.
    for (int i = 0; i < 40; ++i) chinese += "歌";
    EXPECT_EQ(displayName(chinese).size(), 32u * 3);
}

TEST(GuestCookie, OnlyAnIdThisServerCouldHaveGiven) {
    // A fresh id is 32 characters, and two calls in a row must not repeat.
    std::string id = newGuestId();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_NE(id, newGuestId());
    // The reader must find the id among other cookies and with spaces around name and value, and
    // reject a wrong length, non-hex digits, a name that only ends in the cookie's name, a missing
    // value and junk.
    struct Case {
        std::string header, found;
    } cases[] = {
        {"vellora_guest=" + id, id},
        {"a=1; vellora_guest=" + id + "; b=2", id},
        {"  vellora_guest = " + id + " ", id},
        {"vellora_guest=" + id.substr(1), ""},          // too short
        {"vellora_guest=" + std::string(32, 'G'), ""},  // not hex
        {"xvellora_guest=" + id, ""},                   // another cookie
        {"vellora_guest", ""},
        {"", ""},
        {";;;=;", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(guestIdFromCookies(c.header), c.found) << c.header;
    // The Set-Cookie value carries HttpOnly, so the page's scripts cannot read the id.
    EXPECT_NE(guestCookieValue(id).find("HttpOnly"), std::string::npos);
}

TEST(ApiRequests, BodiesAndQueries) {
    Result<SongRequestBody> song = parseSongRequestBody(R"({"song":"abc","name":"小明"})");
    ASSERT_TRUE(song) << song.error();
    EXPECT_EQ(song->song, "abc");
    EXPECT_EQ(song->name, "小明");
    EXPECT_TRUE(parseSongRequestBody(R"({"song":"abc"})"));
    // Rejected in turn: an empty body, an array, truncated JSON, a numeric song, an empty song, a
    // numeric name, a bare string and a body with no song.
    for (const char* bad : {"", "[]", "{", R"({"song":1})", R"({"song":""})",
                            R"({"song":"a","name":5})", "\"song\"", R"({"name":"x"})"}) {
        EXPECT_FALSE(parseSongRequestBody(bad)) << bad;
    }

    Result<uint64_t> id = parseRowIdBody(R"({"id":42})");
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, 42u);
    // The id must be a positive JSON integer: zero, a negative, a fraction, a quoted number, a
    // missing id, null and 1e300 (parsed as a float) all fail.
    for (const char* bad : {R"({"id":0})", R"({"id":-1})", R"({"id":1.5})", R"({"id":"1"})",
                            R"({})", "null", R"({"id":1e300})"}) {
        EXPECT_FALSE(parseRowIdBody(bad)) << bad;
    }

    // '+' decodes to a space and each %XX to one byte, so the three escaped bytes on each side
    // make one UTF-8 character each.
    Result<SearchQuery> query = parseSearchQuery("q=%E6%99%B4+%E5%A4%A9&page=2");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->text, "晴 天");
    EXPECT_EQ(query->page, 2);
    // An empty query gives empty text and page 1.
    query = parseSearchQuery("");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->page, 1);
    EXPECT_EQ(parseSearchQuery("q=%FF")->text, "\xEF\xBF\xBD");  // invalid UTF-8 replaced
    // "%" and "%4" are cut-short escapes and "%zz" is not hex; a page must be a whole number from
    // 1 to 10000 with nothing after its digits.
    for (const char* bad : {"q=%", "q=%4", "q=%zz", "page=0", "page=x", "page=10001", "page=1x"}) {
        EXPECT_FALSE(parseSearchQuery(bad)) << bad;
    }
}

TEST(OperatorKey, MadeOnceOwnerOnlyAndKept) {
    testing::TempFolder folder;
    Result<std::string> key = loadOrMakeOperatorKey(folder.path());
    ASSERT_TRUE(key) << key.error();
    // The key is 64 characters, its file is readable and writable by the owner only, and a second
    // load returns the same key.
    EXPECT_EQ(key->size(), 64u);
    struct stat status {};
    ASSERT_EQ(::stat((folder.path() / kOperatorKeyFile).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(*loadOrMakeOperatorKey(folder.path()), *key);

    EXPECT_TRUE(carriesOperatorKey("Bearer " + *key, *key));
    // Only the exact "Bearer " plus key passes: a shortened key, no key, a lower-case scheme, the
    // bare key and an empty header all fail.
    for (std::string header : {std::string("Bearer ") + key->substr(1), std::string("Bearer "),
                               "bearer " + *key, std::string(*key), std::string()}) {
        EXPECT_FALSE(carriesOperatorKey(header, *key)) << header;
    }
    // An empty expected key matches nothing, not even an empty token.
    EXPECT_FALSE(carriesOperatorKey("Bearer ", ""));

    // A key file with bad contents makes loading fail instead of writing a new key; a folder that
    // does not exist fails too.
    folder.write(kOperatorKeyFile, "not a key\n");
    EXPECT_FALSE(loadOrMakeOperatorKey(folder.path()));  // never replaced silently
    EXPECT_FALSE(loadOrMakeOperatorKey(folder.path() / "missing"));
}

TEST(PageJson, QueueIsMadeOnceAndMarkedPerGuest) {
    server::RequestQueue::Head head;
    // The head lists two rows but reports seven in all, and queueLength shows the seven.
    head.rowCount = 7;
    // Each row is an id, an owner guest and its fields; the title is stored in GBK and comes back
    // as UTF-8.
    head.rows.push_back({1, "", {"1", "3", text::utf8ToGbk("第一首"), "x", "http://a/1"}});
    head.rows.push_back({2, "g", {"2", "<b>", std::string(100, 'y'), "x", "http://a/2"}});
    // Durations are looked up by address: only the second row's address has one, so the first
    // shows null.
    QueueJson queue = queueJson(head, [](std::string_view address) -> std::optional<double> {
        if (address == "http://a/2") return 61.5;
        return std::nullopt;
    });
    auto forGuest = [&](const char* guest) {
        // forGuest gives object members without braces, so they are wrapped to parse.
        return nlohmann::json::parse("{" + queue.forGuest(guest) + "}");
    };
    nlohmann::json mine = forGuest("g");
    EXPECT_EQ(mine["queueLength"], 7);
    ASSERT_EQ(mine["queue"].size(), 2u);
    EXPECT_EQ(mine["queue"][0]["title"], "第一首");
    EXPECT_EQ(mine["queue"][0]["mine"], false);
    EXPECT_EQ(mine["queue"][0]["duration"], nullptr);
    EXPECT_EQ(mine["queue"][1]["mine"], true);
    EXPECT_EQ(mine["queue"][1]["requester"], "<b>");
    // A 100-character title is cut to kMostTextCharacters.
    EXPECT_EQ(mine["queue"][1]["title"], std::string(kMostTextCharacters, 'y'));
    EXPECT_EQ(mine["queue"][1]["duration"], 61.5);
    EXPECT_EQ(forGuest("h")["queue"][1]["mine"], false);
    // The first row's owner is empty, yet an empty guest owns no row and hasOwner("") is false.
    EXPECT_EQ(forGuest("")["queue"][1]["mine"], false);  // no cookie owns nothing
    EXPECT_TRUE(queue.hasOwner("g"));
    EXPECT_FALSE(queue.hasOwner(""));

    server::RequestQueue::Head empty;
    // An empty head still gives an empty array, not a missing member.
    EXPECT_EQ(nlohmann::json::parse("{" + queueJson(empty, {}).forGuest("g") + "}")["queue"],
              nlohmann::json::array());
}

}  // namespace
}  // namespace vellora::web

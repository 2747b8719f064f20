/*
 * Table tests of urlHost and mergeCookieStrings, and CookieStore's behaviour: the read limit set
 * by its buffer, replacement by name ignoring blanks and letter case, and the process-wide store
 * written and read by domain.
 */
#include <gtest/gtest.h>

#include "common/search/cookie_merge.h"
#include "common/search/cookie_store.h"
#include "common/search/url_host.h"

namespace vellora::search {
namespace {

// With true, urlHost keeps the last two dot-separated labels of the host even where they make no
// domain, as "1.20" from an IPv4 address and "com.cn" from a two-part suffix.
TEST(UrlHost, Cases) {
    struct Case {
        std::string url;
        std::string host, mainDomain;
    } cases[] = {
        {"https://Music.Example.COM:8443/a/b?c", "music.example.com", "example.com"},
        {"www.abc.com/x", "www.abc.com", "abc.com"},  // no scheme: from the first character
        {"http://localhost:8082/", "localhost", "localhost"},
        {"http://192.168.1.20/x", "192.168.1.20", "1.20"},
        {"http://shop.example.com.cn/", "shop.example.com.cn", "com.cn"},
        {"see http://a.b.c/ and https://x.y/", "a.b.c", "b.c"},  // the prefix anywhere
        {"HTTP://A.B/", "http", "http"},                         // the scheme's letter case counts
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(urlHost(c.url), c.host) << c.url;
        EXPECT_EQ(urlHost(c.url, true), c.mainDomain) << c.url;
    }
}

// mergeCookieStrings rewrites both arguments. older becomes the merged list, which is also
// returned, and newer comes back normalized with a trailing ";". A value of "deleted" or an empty
// value removes the cookie. Pieces without "=" are kept. Per the "a=2; a=3" case, the last
// duplicate wins.
TEST(MergeCookieStrings, Cases) {
    struct Case {
        std::string older, newer;
        std::string merged, newerAfter;
    } cases[] = {
        {"a=1; b=2", "B=3", "a=1; B=3;", "B=3;"},  // in place, any case, new spelling
        {"a=1", "c=5", "a=1; c=5;", "c=5;"},
        {"x=1; y=2", "x=deleted", "y=2;", "x=deleted;"},
        {"a=1; b=2", "a=", "b=2;", "a=;"},
        {"a=1; b=2", " a=YWJj= ", "b=2;", "a=YWJj=;"},  // a padded value ends with "="
        {"", "", "", ""},
        {"a=1; e=; d=deleted; junk", "", "a=1; junk;", ""},
        {"a=1", "junk; b=2", "a=1; b=2;", "junk; b=2;"},
        {"a=1", "a=2; a=3", "a=3;", "a=2; a=3;"},
        {"\xA1\xA1"
         "a=1 ;b=2\xA1\xA1",
         "", "a=1; b=2;", ""},  // full-width spaces trim too
    };
    for (const Case& c : cases) {
        std::string older = c.older, newer = c.newer;
        EXPECT_EQ(mergeCookieStrings(older, newer), c.merged) << c.older << " + " << c.newer;
        EXPECT_EQ(older, c.merged);
        EXPECT_EQ(newer, c.newerAfter);
    }
}

// read gives nullopt once the cookie text plus its terminating zero passes 1024 bytes: 1021 fits,
// 1025 does not, and 1023 with the zero fills it exactly.
TEST(CookieStore, ReadsWhatFitsItsBuffer) {
    CookieStore store;
    EXPECT_EQ(store.read("http://k"), std::nullopt);
    store.write("http://k", "a", std::string(1019, 'v'));  // "a=" + 1019: 1021 characters
    ASSERT_TRUE(store.read("http://k"));
    store.write("http://k", "b", "");  // "; b=" makes 1025
    EXPECT_EQ(store.read("http://k"), std::nullopt);
    store.write("http://k", "a", std::string(1017, 'v'));  // 1023 fit, with the zero
    EXPECT_EQ(store.read("http://k")->size(), 1023u);
}

// "A" replaces "a" where it stood and takes the new spelling, which is why "A=3" still comes
// before "b=2". The leading blank of " b" is dropped.
TEST(CookieStore, ReplacesByNameWithoutBlanksOrCase) {
    CookieStore store;
    store.write("http://k", "a", "1");
    store.write("http://k", " b", "2");
    store.write("http://k", "A", "3");
    store.write("http://other", "c", "4");
    EXPECT_EQ(store.read("http://k"), "A=3; b=2");
    EXPECT_EQ(store.read("http://other"), "c=4");
}

TEST(CookieStore, WritesAndReadsTheProcessStoreByDomain) {
    writeCookieStore("write.test", "a=1; b=c=d; junk; =e;");
    EXPECT_EQ(readCookieStore("write.test"), "a=1; b=c=d; =e");
    EXPECT_EQ(CookieStore::instance().read("http://write.test"), "a=1; b=c=d; =e");
    EXPECT_EQ(readCookieStore("nothing.test"), "");
}

}  // namespace
}  // namespace vellora::search

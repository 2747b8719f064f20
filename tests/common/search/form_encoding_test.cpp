/*
 * Tests urlEncode, conversion between GBK or UTF-8 text and UTF-16LE byte strings, and replaceMany
 * with its options. GBK inputs are built from UTF-8 literals through gbk().
 */
#include "common/search/form_encoding.h"

#include <gtest/gtest.h>

#include "common/text/gbk_codec.h"

namespace vellora::search {
namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8);
}

// Per the table, keepSafe leaves letters, digits and ",-./" alone but still escapes "_", space and
// "~*!'()+". Every other byte becomes "%" and two uppercase hex digits. toUtf8 decides whether GBK
// text is turned into UTF-8 before it is escaped.
TEST(UrlEncode, Cases) {
    struct Case {
        std::string text;
        bool keepSafe, toUtf8;
        std::string expected;
    } cases[] = {
        {gbk("中"), true, true, "%E4%B8%AD"},
        {gbk("中"), true, false, "%D6%D0"},
        {"Az09,-./", true, true, "Az09,-./"},
        {"Az09,-./", false, false, "%41%7A%30%39%2C%2D%2E%2F"},
        {"a_b c", true, true, "a%5Fb%20c"},
        {"~*!'()+", true, false, "%7E%2A%21%27%28%29%2B"},
        {"", true, true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(urlEncode(c.text, c.keepSafe, c.toUtf8), c.expected) << c.text;
    }
}

// toUnicode always ends its result with a zero UTF-16 unit, so empty input gives two zero bytes.
// fromUnicode stops at the first zero unit and drops a trailing odd byte.
TEST(Unicode, ConvertsUtf16leByteStringsBothWays) {
    using namespace std::string_literals;
    EXPECT_EQ(toUnicode(gbk("中a"), CodePage::Gbk),
              "\x2D\x4E"
              "a\0\0\0"s);
    EXPECT_EQ(toUnicode("\xE4\xB8\xAD", CodePage::Utf8), "\x2D\x4E\0\0"s);
    EXPECT_EQ(toUnicode("a\0b"s, CodePage::Gbk), "a\0\0\0"s);  // a text ends at its zero
    EXPECT_EQ(toUnicode("", CodePage::Gbk), "\0\0"s);
    EXPECT_EQ(fromUnicode("\x2D\x4E"
                          "a\0"s,
                          CodePage::Gbk),
              gbk("中a"));
    EXPECT_EQ(fromUnicode("\x2D\x4E", CodePage::Utf8), "\xE4\xB8\xAD");
    EXPECT_EQ(fromUnicode("a\0\0\0b\0"s, CodePage::Gbk), "a");  // up to the zero unit
    EXPECT_EQ(fromUnicode("a\0b"s, CodePage::Gbk), "a");        // odd byte ignored
}

TEST(UnicodeBytesToText, ReadsUtf16le) {
    using namespace std::string_literals;
    // The leading "\xFF\xFE" bytes do not appear in the result, and the odd trailing "!" of the
    // second case is dropped.
    EXPECT_EQ(unicodeBytesToText("\xFF\xFE\x2D\x4E\x87\x65"), gbk("中文"));
    EXPECT_EQ(unicodeBytesToText("h\0i\0!"s), "hi");
    EXPECT_EQ(unicodeBytesToText(""), "");
}

// The defaults ignore case and replace every match, so both "NULL," and "null," become "x". A
// count of 1 stops after one replacement, and 0 replaces nothing. A start of 2 skips the match at
// the front, while a start of 0 acts like the default.
TEST(ReplaceMany, Cases) {
    struct Case {
        std::string text;
        ReplaceOptions options;
        std::string expected;
    } cases[] = {
        {"NULL,null,", {}, "xx"},
        {"NULL,null,", {.caseSensitive = true}, "NULL,x"},
        {"NULL,null,", {.count = 1}, "xnull,"},
        {"NULL,null,", {.start = 2}, "NULL,x"},
        {"NULL,null,", {.start = 0}, "xx"},
        {"NULL,null,", {.count = 0}, "NULL,null,"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replaceMany(c.text, {{"null,", "x"}}, c.options), c.expected) << c.text;
    }
}

TEST(ReplaceMany, PairsApplyInTurn) {
    // Each pair runs over the whole text before the next one: "a" to "b" gives "bbc", then "b" to
    // "c" gives "ccc". An empty find string replaces nothing.
    EXPECT_EQ(replaceMany("abc", {{"a", "b"}, {"b", "c"}}), "ccc");
    EXPECT_EQ(replaceMany("abc", {{"", "x"}, {"b", ""}}), "ac");  // empty find; empty replacement
    // The second byte of "\x81\x41" is no "A".
    EXPECT_EQ(replaceMany("\x81\x41"
                          "A",
                          {{"a", "-"}}),
              "\x81\x41-");
    // A start on the second byte of a character begins after that character.
    EXPECT_EQ(replaceMany("\xB0\xA1\xA1\xA1", {{"\xA1\xA1", "_"}}, {.start = 2}), "\xB0\xA1_");
}

}  // namespace
}  // namespace vellora::search

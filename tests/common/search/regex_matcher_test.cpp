#include "common/search/regex_matcher.h"

#include <gtest/gtest.h>

#include "common/search/song_reply.h"
#include "common/text/gbk_codec.h"

namespace vellora::search {
namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8);
}

TEST(RegexMatcher, OptionsDefaultToGlobalIgnoreCaseMultiline) {
    struct Case {
        const char* pattern;
        const char* subject;
        MatchOptions options;
        int matches;
    } cases[] = {
        {"^b$", "a\nB\nb", {}, 2},
        {"^b$", "a\nB\nb", {.ignoreCase = false}, 1},
        {"^b", "a\nB\nb", {.multiline = false}, 0},
        {"b", "bBb", {.global = false}, 1},
        // Without multiline "$" is the very end, not before a final line feed.
        {"b$", "b\n", {.multiline = false}, 0},
    };
    for (const Case& c : cases) {
        RegexMatcher m;
        EXPECT_TRUE(m.execute(c.pattern, c.subject, c.options)) << c.pattern;
        EXPECT_EQ(m.matchCount(), c.matches) << c.pattern << " over " << c.subject;
    }
}

TEST(RegexMatcher, MultilineAnchorsBreakLinesAtLfCrAndTheirPair) {
    // U+2028 and U+2029 are breaks too, but no GBK text holds them.
    struct Case {
        const char* pattern;
        const char* subject;
        std::vector<std::string> matches;
    } cases[] = {
        {"^b", "a\nb", {"b"}},
        {"^b", "a\rb", {"b"}},
        {"a$", "a\rb", {"a"}},
        {"^.$", "a\rb\r\nc", {"a", "b", "c"}},
        // CR and LF are two breaks: an empty line lies between them.
        {"^$", "a\r\nb", {""}},
        {"^\\r", "a\r\r", {"\r"}},
        // An anchor escaped, in a class or quoted is a plain character.
        {"\\^a|[$^]b", "^a $b ^b", {"^a", "$b", "^b"}},
        {"[]^]x", "^x", {"^x"}},
        {"\\Q^$\\E", "x^$", {"^$"}},
        {"(?#^)a$", "ab\ra", {"a"}},
        {"[[:alpha:]^]$", "^\rx", {"^", "x"}},
    };
    for (const Case& c : cases) {
        RegexMatcher m;
        EXPECT_TRUE(m.execute(c.pattern, c.subject)) << c.pattern;
        std::vector<std::string> found;
        for (int i = 1; i <= m.matchCount(); ++i) found.push_back(m.matchText(i));
        EXPECT_EQ(found, c.matches) << c.pattern;
    }
    // Without multiline a CR is no break either.
    RegexMatcher single;
    single.execute("^b|a$", "a\rb", {.multiline = false});
    EXPECT_EQ(single.matchCount(), 0);
}

TEST(RegexMatcher, DotIsOneCharacterButNoLineFeed) {
    RegexMatcher m;
    m.execute("a.b", "a\nb a\rb " + gbk("a中b"));
    ASSERT_EQ(m.matchCount(), 2);
    EXPECT_EQ(m.matchText(1), "a\rb");
    EXPECT_EQ(m.matchText(2), gbk("a中b"));
}

TEST(RegexMatcher, IgnoreCaseFoldsBeyondAscii) {
    RegexMatcher m;
    m.execute(gbk("α"), gbk("ΑΒα"));
    EXPECT_EQ(m.matchCount(), 2);
}

TEST(RegexMatcher, MatchesAndGroups) {
    RegexMatcher m;
    EXPECT_EQ(m.pattern(), "");
    EXPECT_TRUE(m.execute("(\\w)(\\d)?", "a1 b"));
    EXPECT_EQ(m.pattern(), "(\\w)(\\d)?");
    EXPECT_EQ(m.matchCount(), 2);
    EXPECT_EQ(m.subMatchCount(), 2);
    EXPECT_EQ(m.matchText(1), "a1");
    EXPECT_EQ(m.subMatch(1, 1), "a");
    EXPECT_EQ(m.subMatch(1, 2), "1");
    EXPECT_EQ(m.subMatch(2, 2), "");  // took part in no match
    // Numbers outside the collection read as empty.
    EXPECT_EQ(m.matchText(0), "");
    EXPECT_EQ(m.matchText(3), "");
    EXPECT_EQ(m.subMatch(1, 3), "");
    EXPECT_EQ(m.subMatch(1, 0), "");
}

TEST(RegexMatcher, NoMatchIsACollectionABadPatternIsNone) {
    RegexMatcher m;
    EXPECT_TRUE(m.execute("z", "abc"));
    EXPECT_EQ(m.matchCount(), 0);
    EXPECT_EQ(m.subMatchCount(), 0);
    m.execute("(a)", "a");
    EXPECT_FALSE(m.execute("(", "abc"));  // also drops the earlier results
    EXPECT_EQ(m.matchCount(), 0);
    EXPECT_EQ(m.subMatchCount(), 0);
    EXPECT_EQ(m.matchText(1), "");
    EXPECT_EQ(m.replace("x"), "");
}

TEST(RegexMatcher, EmptyMatchesAdvanceOneCharacter) {
    RegexMatcher m;
    m.execute("x*", "ab");
    EXPECT_EQ(m.matchCount(), 3);
}

TEST(RegexMatcher, PositionsAreGbkByteOffsets) {
    RegexMatcher m;
    m.execute("a", gbk("中a"));
    int position = 0;
    EXPECT_EQ(m.matchText(1, &position), "a");
    EXPECT_EQ(position, 2);
    EXPECT_EQ(m.firstIndex(1), 1);  // in UTF-16 code units

    // Earlier equal texts do not mislead the offset: it is that of the
    // match itself, not of the first equal text at or after its index.
    m.execute("a", gbk("中中中aa"));
    EXPECT_EQ(m.firstIndex(2), 4);
    m.matchText(2, &position);
    EXPECT_EQ(position, 7);
    m.execute("(a)b(a)", gbk("中aba"));
    m.subMatch(1, 2, &position);
    EXPECT_EQ(position, 4);
    m.execute("(x)?a", "a");
    m.subMatch(1, 1, &position);
    EXPECT_EQ(position, -2);
    m.matchText(2, &position);
    EXPECT_EQ(position, -2);
}

TEST(RegexMatcher, ReplaceExpandsReferences) {
    RegexMatcher m;
    m.execute("a(b)", "xabyab");
    EXPECT_EQ(m.replace("[$1$&]"), "x[bab]y[bab]");
    EXPECT_EQ(m.replace("<$`|$'>"), "x<x|yab>y<xaby|>");
    EXPECT_EQ(m.replace("$$ $2 $"), "x$ $2 $y$ $2 $");
    EXPECT_EQ(m.replace(), "xy");
    m.execute("a(b)", "xabyab", {.global = false});
    EXPECT_EQ(m.replace("-"), "x-yab");
}

TEST(RegexMatcher, CopiesAreIndependent) {
    RegexMatcher original;
    original.execute("(b)", "abc");
    RegexMatcher copy = original;
    original.execute("z", "abc");
    EXPECT_EQ(copy.matchCount(), 1);
    EXPECT_EQ(copy.subMatch(1, 1), "b");
    EXPECT_EQ(copy.pattern(), "(b)");
    EXPECT_EQ(original.matchCount(), 0);
    copy = original;
    EXPECT_EQ(copy.matchCount(), 0);
}

TEST(RegexMatcher, ReadsAFieldOfAMegabyte) {
    std::string lyrics(1 << 20, 'l');
    std::string reply =
        R"({"title":"t","author":"a","lrc":")" + lyrics + R"(","url":"u","pic":"p"})";
    RegexMatcher m;
    m.execute(kReplyPattern, reply);
    ASSERT_EQ(m.matchCount(), 1);
    EXPECT_EQ(m.subMatch(1, 3).size(), lyrics.size());
    EXPECT_EQ(m.subMatch(1, 5), "p");
}

}  // namespace
}  // namespace vellora::search

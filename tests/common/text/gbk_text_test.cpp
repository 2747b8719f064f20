#include "common/text/gbk_text.h"

#include <gtest/gtest.h>

namespace vellora::text {
namespace {

using Pieces = std::vector<std::string>;

TEST(IsValidGbk, LeadBytesNeedASecondByteInRange) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xB3\xBF\xB9\xE2", true},  // two characters
        {"\x81\x40\xFE\xFE", true},  // the ends of the ranges
        {"\xB3", false},             // cut short
        {"\xB3\x3F", false},         // second byte below 0x40
        {"\xB3\x7F", false},
        {"\xB3\xFF", false},
        {"\x80", false},
        {"\xFF\x40", false},
        {"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidGbk(c.bytes), c.valid) << c.bytes;
}

TEST(FindText, NeverMatchesOnASecondByte) {
    // "\xB0\xA1" is one character whose second byte equals the lead byte of
    // "\xA1\xA1"; neither that byte nor a letter-valued second byte may match.
    EXPECT_EQ(findText("\xB0\xA1\xA1\xA1", "\xA1\xA1"), 3);
    EXPECT_EQ(findText("\x81\x41", "A"), 0);
    EXPECT_EQ(findText("\x81\x41"
                       "A",
                       "A"),
              3);
}

TEST(FindText, StartAndCase) {
    struct Case {
        std::string text, what;
        int start;
        bool ignoreCase;
        int expected;
    } cases[] = {
        {"abcabc", "bc", 1, false, 2}, {"abcabc", "bc", 3, false, 5},
        {"abcabc", "bc", 0, false, 2}, {"abcabc", "bc", -7, false, 2},
        {"abcabc", "BC", 1, false, 0}, {"abcabc", "BC", 1, true, 2},
        {"abc", "", 1, false, 0},      {"abc", "abcd", 1, false, 0},
        {"abc", "c", 99, false, 0},    {"\x81\x61X", "\x81\x41x", 1, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findText(c.text, c.what, c.start, c.ignoreCase), c.expected)
            << c.text << " / " << c.what << " from " << c.start;
    }
}

TEST(CutText, PiecesAndTheEmptyLastPieceRule) {
    EXPECT_EQ(cutText("", ","), Pieces{});
    EXPECT_EQ(cutText("a", ","), Pieces{"a"});
    EXPECT_EQ(cutText("a,b", ","), (Pieces{"a", "b"}));
    EXPECT_EQ(cutText("a,,b", ","), (Pieces{"a", "", "b"}));
    EXPECT_EQ(cutText("a,b,", ","), (Pieces{"a", "b"}));
    EXPECT_EQ(cutText(",", ","), Pieces{""});
    EXPECT_EQ(cutText("a\r\nb\r\n\r\n", "\r\n"), (Pieces{"a", "b", ""}));
    // The second byte of "\xB0\xA1" is no separator.
    EXPECT_EQ(cutText("\xB0\xA1\xA1\xA1x", "\xA1\xA1"), (Pieces{"\xB0\xA1", "x"}));
}

TEST(TrimText, SpacesAndFullWidthSpacesOnly) {
    EXPECT_EQ(trimText("  a b  "), "a b");
    EXPECT_EQ(trimText("\xA1\xA1 a\xA1\xA1"), "a");
    EXPECT_EQ(trimText("\ta\n"), "\ta\n");
    EXPECT_EQ(trimText("   "), "");
    // A character ending in A1 followed by a lone A1 byte: no full-width space.
    EXPECT_EQ(trimText("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
}

TEST(AsciiCase, ChangesAsciiLettersOnly) {
    EXPECT_EQ(upperAscii("abC\xB5\xE3z"), "ABC\xB5\xE3Z");
    EXPECT_EQ(lowerAscii("ABc\x81\x41Z"), "abc\x81\x41z");  // the second byte 'A' stays
}

TEST(ReplaceAll, ReplacesEveryOccurrence) {
    EXPECT_EQ(replaceAll("null,x,NULL,", "null,", "\"-\",", true), "\"-\",x,\"-\",");
    EXPECT_EQ(replaceAll("null,NULL,", "null,", "_", false), "_NULL,");
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

TEST(UntilNul, CutsAtTheFirstZeroByte) {
    EXPECT_EQ(untilNul(std::string_view("ab\0cd", 5)), "ab");
    EXPECT_EQ(untilNul("abc"), "abc");
}

}  // namespace
}  // namespace vellora::text

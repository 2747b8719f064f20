#include "common/text/gbk_codec.h"

#include <gtest/gtest.h>

#include "common/text/system_texts.h"

namespace vellora::text {
namespace {

TEST(GbkCodec, MapsWindows936Specials) {
    struct Case {
        std::string gbk;
        std::u16string utf16;
    } cases[] = {
        {"\xB5\xE3\xB8\xE8", u"点歌"},
        {"\x80", u"\u20AC"},      // euro sign, a single byte in code page 936
        {"\xAA\xA1", u"\uE000"},  // first code of the user-defined area
        {"\xA1\xA1", u"\u3000"},  // full-width space
        {"abc", u"abc"},
        {"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbkToUtf16(c.gbk), c.utf16) << c.gbk;
        EXPECT_EQ(utf16ToGbk(c.utf16), c.gbk) << c.gbk;
    }
}

TEST(GbkCodec, CharactersOutsideCodePageBecomeQuestionMarks) {
    EXPECT_EQ(utf8ToGbk("a\xF0\x9F\x8E\xB5z"), "a?z");  // U+1F3B5, a music note
    EXPECT_EQ(utf8ToGbk("\xEA\xB0\x80"), "?");          // a Hangul syllable
}

TEST(GbkCodec, Utf8RoundTrip) {
    std::string utf8 = "点歌 Vellora ✓€";
    std::string gbk = utf8ToGbk(utf8);
    EXPECT_EQ(gbkToUtf8(gbk), "点歌 Vellora ?€");
}

TEST(GbkCodec, InvalidInputNeverFails) {
    EXPECT_FALSE(gbkToUtf8("\xB5").empty());           // lead byte at the end
    EXPECT_FALSE(utf8ToGbk("\xC3\x28 tail").empty());  // broken UTF-8
    std::u16string lone = u"a";
    lone += char16_t(0xD800);
    EXPECT_EQ(utf16ToGbk(lone), "a?");
}

TEST(SystemTexts, AreTheGbkBytesOfTheMessages) {
    EXPECT_EQ(systemTexts().songRequest, "\xB5\xE3\xB8\xE8");
    EXPECT_EQ(systemTexts().nowPlaying, "\xB5\xB1\xC7\xB0\xB2\xA5\xB7\xC5");
    EXPECT_EQ(systemTexts().playPosition, "\xB2\xA5\xB7\xC5\xCE\xBB\xD6\xC3");
    EXPECT_EQ(gbkToUtf8(systemTexts().waiting), "等待播放");
    EXPECT_EQ(gbkToUtf8(systemTexts().playing), "正在播放");
}

}  // namespace
}  // namespace vellora::text

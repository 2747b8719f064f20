/*
 * Checks that toGbk and toUtf16 give byte for byte what utf16ToGbk and gbkToUtf16 give, over every
 * non-surrogate UTF-16 unit, surrogate cases and mixed bytes, and that utf16ByteOffsets maps each
 * UTF-16 unit to its first byte.
 */
#include "common/text/gbk_utf16.h"

#include <gtest/gtest.h>

#include "common/text/gbk_codec.h"

namespace vellora::text {
namespace {

// The fast paths give exactly the text layer's conversions.
TEST(GbkUtf16, MatchesTheTextLayer) {
    std::u16string every;
    for (uint32_t u = 1; u < 0x10000; ++u) {
        if (u < 0xD800 || u > 0xDFFF) every += static_cast<char16_t>(u);
    }
    EXPECT_EQ(toGbk(every), utf16ToGbk(every));
    std::u16string surrogates =
        u"a\U0001F3B5b\xD800"
        u"c";
    EXPECT_EQ(toGbk(surrogates), utf16ToGbk(surrogates));

    std::string gbk = utf16ToGbk(every);
    EXPECT_EQ(toUtf16(gbk), gbkToUtf16(gbk));
    std::string mixed = std::string(40, 'a') + "\x80\xFF\x81\x30\xD6\xD0" + std::string(20, 'b');
    EXPECT_EQ(toUtf16(mixed), gbkToUtf16(mixed));
    EXPECT_EQ(toUtf16(""), u"");
}

TEST(GbkUtf16, ByteOffsetsOfEachUnit) {
    std::string gbk = "a" + utf8ToGbk("中") + "b";
    // "中" takes two GBK bytes but one UTF-16 unit, so the offsets run 0, 1, 3 and end with 4, the
    // byte length; an empty text gives only {0}.
    EXPECT_EQ(utf16ByteOffsets(gbk), (std::vector<int32_t>{0, 1, 3, 4}));
    EXPECT_EQ(utf16ByteOffsets(""), (std::vector<int32_t>{0}));
}

}  // namespace
}  // namespace vellora::text

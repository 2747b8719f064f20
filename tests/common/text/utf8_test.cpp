#include "common/text/utf8.h"

#include <gtest/gtest.h>

namespace vellora::text {
namespace {

TEST(Utf8, DecodesOneCharacterOrRefusesTheBytes) {
    struct Case {
        std::string bytes;
        char32_t codePoint;  // when length > 0
        size_t length;       // 0: no character
    } cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'\u00E9', 2},
        {"\xE6\x99\xA8", U'\u6668', 3},
        {"\xF0\x9F\x8E\xB5", U'\U0001F3B5', 4},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},  // the last code point
        {"\xC0\x80", 0, 0},                      // overlong zero
        {"\xE0\x9F\xBF", 0, 0},                  // overlong three-byte form
        {"\xED\xA0\x80", 0, 0},                  // an encoded surrogate
        {"\xF4\x90\x80\x80", 0, 0},              // past U+10FFFF
        {"\xE6\x99", 0, 0},                      // cut short
        {"\xE6\x41\xA8", 0, 0},                  // a continuation byte missing
        {"\x80", 0, 0},                          // a lone continuation byte
        {"\xFF", 0, 0},
    };
    for (const Case& c : cases) {
        std::optional<Utf8Character> character = decodeUtf8Character(c.bytes);
        ASSERT_EQ(character.has_value(), c.length > 0) << c.bytes;
        if (character) {
            EXPECT_EQ(character->codePoint, c.codePoint) << c.bytes;
            EXPECT_EQ(character->length, c.length) << c.bytes;
        }
        EXPECT_EQ(isValidUtf8(c.bytes), c.length == c.bytes.size()) << c.bytes;
    }
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(replaceInvalidUtf8("a\xE6\x99\xA8"
                                 "b"),
              "a\xE6\x99\xA8"
              "b");
    EXPECT_EQ(replaceInvalidUtf8("a\xE6\x99"), "a\xEF\xBF\xBD\xEF\xBF\xBD");  // one per byte
    EXPECT_EQ(replaceInvalidUtf8(""), "");
}

}  // namespace
}  // namespace vellora::text

#include "common/search/unescape_text.h"

#include <gtest/gtest.h>

#include "common/text/gbk_codec.h"

namespace vellora::search {
namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8);
}

TEST(UnescapeText, Cases) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"\\u4e2d\\u6587", gbk("中文")},
        {"\\u4E2D", gbk("中")},
        {"http:\\/\\/host\\/a.mp3", "http://host/a.mp3"},
        {"a\r\nb", "a\r\nb"},
        {"x{$}y", "x\r\ny"},
        {"it's", "it's"},
        {gbk("it’s"), "it's"},
        {"say \\\"hi\\\" \\'", "say \"hi\" '"},
        {"%41", "A"},
        {"%u4e2d", gbk("中")},
        {"100% sure %zz", "100% sure %zz"},
        {"\\x41\\101\\60\\7", "AA0\x07"},
        {"\\t\\n\\\\", "\t\n\\"},
        {"\\q\\U0041", "qU0041"},  // other characters lose the backslash
        {"\rstart", "start"},      // a CR that begins the text is dropped
        {"", ""},
        // No valid literal body: the input comes back unchanged.
        {"abc\\", "abc\\"},
        {"a\nb", "a\nb"},
        {"a\rb", "a\rb"},
        {"\\0", "\\0"},  // resolves to a zero, which ends the text: nothing
    };
    for (const Case& c : cases) EXPECT_EQ(unescapeText(c.text), c.expected) << c.text;
}

TEST(UnescapeText, ReadsCharactersNotBytes) {
    // "\x95\x5C" is one character whose second byte is a backslash; it
    // escapes nothing.
    std::string withBackslashByte =
        "\x95\x5C"
        "n";
    EXPECT_EQ(unescapeText(withBackslashByte), withBackslashByte);
}

}  // namespace
}  // namespace vellora::search

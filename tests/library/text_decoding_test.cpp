/*
 * Checks that decodeName and decodeTextFile turn raw bytes into UTF-8. Names may be UTF-8, GBK, or
 * neither, and the bytes that fit neither become U+FFFD. Lyrics files are read by their byte order
 * mark, or by their content when they have none.
 */
#include "library/text_decoding.h"

#include <gtest/gtest.h>

#include "common/text/utf8.h"

namespace vellora::library {
namespace {

TEST(TextDecoding, NamesBecomeUtf8) {
    struct Case {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"Morning Tide.mp3", "Morning Tide.mp3"},
        {"\xE6\x99\xA8\xE5\x85\x89.mp3", "晨光.mp3"},  // UTF-8 stays
        {"\xB3\xBF\xB9\xE2.mp3", "晨光.mp3"},          // GBK, as from a Windows machine
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                                                     // neither: U+FFFD
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeName(c.bytes), c.utf8) << c.bytes;
        // Whatever the input, the output must be valid UTF-8, including for bytes that fit no
        // encoding.
        EXPECT_TRUE(text::isValidUtf8(decodeName(c.bytes)));
    }
}

TEST(TextDecoding, LyricsFilesByByteOrderMarkOrContent) {
    struct Case {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"\xEF\xBB\xBF[00:01.00]\xE6\x99\xA8", "[00:01.00]晨"},
        {std::string("\xFF\xFE[\0\x68\x66", 6), "[晨"},        // UTF-16LE
        {std::string("\xFE\xFF\0[\x66\x68", 6), "[晨"},        // UTF-16BE
        {std::string("\xFF\xFE\x00\xD8", 4), "\xEF\xBF\xBD"},  // a lone surrogate
        {"[00:01.00]\xB3\xBF", "[00:01.00]晨"},                // GBK without a mark
    };
    // Each marked form loses its mark in the output. In UTF-16 the two bytes after the mark are
    // one code unit, so a lone surrogate there yields a single U+FFFD.
    for (const Case& c : cases) EXPECT_EQ(decodeTextFile(c.bytes), c.utf8);
}

}  // namespace
}  // namespace vellora::library

#include "common/text/utf16_bytes.h"

#include <gtest/gtest.h>

namespace vellora::text {
namespace {

using namespace std::string_literals;

TEST(Utf16Bytes, ReadsUnitsInTheGivenByteOrder) {
    struct Case {
        std::string bytes;
        ByteOrder order;
        std::u16string units;
    } cases[] = {
        {"\x2D\x4E"
         "a\0"s,
         ByteOrder::LittleEndian, u"\u4E2Da"},
        {"\x4E\x2D\0a"s, ByteOrder::BigEndian, u"\u4E2Da"},
        {"a\0\0\0b\0"s, ByteOrder::LittleEndian, u"a\0b"s},  // zero units are kept
        {"a\0b"s, ByteOrder::LittleEndian, u"a"},            // an odd byte is ignored
        {"\x00\xD8"s, ByteOrder::LittleEndian, u"\xD800"},   // a lone surrogate is kept
        {"", ByteOrder::BigEndian, u""},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeUtf16(c.bytes, c.order), c.units);
}

}  // namespace
}  // namespace vellora::text

/*
 * Checks MessagePacket. Fields, each an optional name and a value, are appended, read and removed
 * by 1-based position or by name. pack() writes each field as a four-byte little-endian name
 * length, the name, a four-byte value length and the value. unpack() replaces whatever the packet
 * held and reads a cut or damaged stream as far as the cases show. Out-of-range positions change
 * nothing, and clear() and reset() both empty the packet.
 */
#include "common/messaging/message_packet.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text/system_texts.h"

namespace vellora::messaging {
namespace {

using namespace std::string_literals;

std::string fromHex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ' || hex[i] == '|') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

TEST(MessagePacket, RequestPacksToTheGoldenBytes) {
    MessagePacket p;
    p.append(text::systemTexts().songRequest);
    p.append("abc");
    p.append("u");
    EXPECT_EQ(p.pack(), fromHex("00 00 00 00 04 00 00 00 b5 e3 b8 e8 | 00 00 00 00 03 00 00 00 "
                                "61 62 63 | 00 00 00 00 01 00 00 00 75"));
    // Three fields with 8 header bytes each make 24, and values of 4, 3 and 1 bytes bring the
    // total to 32.
    EXPECT_EQ(p.pack().size(), 32u);
}

TEST(MessagePacket, RoundTripKeepsNamesValuesAndZeroBytes) {
    MessagePacket p;
    p.append("");
    // The zero byte survives because lengths, not terminators, bound the value, and the repeated
    // name "name" is kept as a separate field.
    p.appendNamed("name", "with\0zero"s);
    p.appendNamed("", "\xB5\xE3");
    p.appendNamed("name", "second of the same name");
    MessagePacket q;
    q.unpack(p.pack());
    ASSERT_EQ(q.count(), 4);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(q.name(i), p.name(i));
        EXPECT_EQ(q.field(i), p.field(i));
    }
    EXPECT_EQ(q.field(2), "with\0zero"s);
}

TEST(MessagePacket, UnpackEdgeCases) {
    struct Case {
        const char* what;
        std::string data;
        std::vector<std::pair<std::string, std::string>> fields;
    } cases[] = {
        {"empty", "", {}},
        {"one stray byte", "\x05", {}},
        {"eight zero bytes", std::string(8, '\0'), {{"", ""}}},
        {"two bytes after a record", std::string(8, '\0') + "\x00\x00"s, {{"", ""}, {"", ""}}},
        {"three bytes after a record", std::string(8, '\0') + "abc", {{"", ""}, {"", ""}}},
        {"one byte after a record", std::string(8, '\0') + "x", {{"", ""}}},
        {"value cut at the end",
         "\x00\x00\x00\x00\x09\x00\x00\x00"
         "abc"s,
         {{"", "abc"}}},
        {"name cut at the end",
         "\x06\x00\x00\x00"
         "ab"s,
         {{"ab", ""}}},
        {"negative name length",
         "\xFF\xFF\xFF\xFF"
         "abcdefgh"s,
         {}},
        {"negative value length after a field",
         std::string(8, '\0') + "\x00\x00\x00\x00\xFE\xFF\xFF\xFF"s,
         {{"", ""}}},
        {"huge lengths", "\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F"s, {{"\xFF\xFF\xFF\x7F", ""}}},
    };
    for (const Case& c : cases) {
        MessagePacket p;
        // The stale field goes in first, so the count check also shows that unpack drops earlier
        // contents.
        p.append("stale");
        p.unpack(c.data);
        ASSERT_EQ(p.count(), static_cast<int>(c.fields.size())) << c.what;
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(p.name(static_cast<int>(i + 1)), c.fields[i].first) << c.what;
            EXPECT_EQ(p.field(static_cast<int>(i + 1)), c.fields[i].second) << c.what;
        }
    }
}

TEST(MessagePacket, EmptyPacketAndEmptyField) {
    MessagePacket p;
    EXPECT_EQ(p.pack(), "");
    p.append("");
    // One empty unnamed field packs to two zero lengths.
    EXPECT_EQ(p.pack(), std::string(8, '\0'));
}

TEST(MessagePacket, NamedOperations) {
    MessagePacket p;
    p.append("unnamed");
    p.appendNamed("a", "1");
    p.appendNamed("a", "2");
    // find gives the first position with that name, or 0 when there is none; the unnamed first
    // field matches the empty name.
    EXPECT_EQ(p.find("a"), 2);
    EXPECT_EQ(p.find(""), 1);
    EXPECT_EQ(p.find("b"), 0);
    EXPECT_EQ(p.fieldNamed("a"), "1");
    EXPECT_EQ(p.fieldNamed("b"), "");
    EXPECT_FALSE(p.setFieldNamed("b", "x"));
    EXPECT_FALSE(p.removeNamed("b"));
    EXPECT_TRUE(p.setFieldNamed("a", "one"));
    EXPECT_EQ(p.field(2), "one");
    EXPECT_EQ(p.name(2), "a");
    // removeNamed drops only the first "a", so fieldNamed now finds the second one, "2", and two
    // fields remain.
    EXPECT_TRUE(p.removeNamed("a"));
    EXPECT_EQ(p.fieldNamed("a"), "2");
    EXPECT_EQ(p.count(), 2);
}

TEST(MessagePacket, PositionsOutOfRangeChangeNothing) {
    MessagePacket p;
    p.append("x");
    std::string before = p.pack();
    // Only position 1 exists, so -1, 0, 2 and 1000 all miss: remove returns 0, reads give empty
    // text, and setField leaves the packed bytes as they were.
    for (int position : {-1, 0, 2, 1000}) {
        EXPECT_EQ(p.remove(position), 0);
        EXPECT_EQ(p.field(position), "");
        EXPECT_EQ(p.name(position), "");
        p.setField(position, "changed");
        EXPECT_EQ(p.pack(), before) << position;
    }
    EXPECT_EQ(p.remove(1), 1);
    EXPECT_EQ(p.count(), 0);
}

TEST(MessagePacket, ClearAndResetLeaveNoFieldBehind) {
    // Loops over both members through pointers to member functions, because each one must leave
    // the packet reusable from empty.
    for (auto empty : {&MessagePacket::clear, &MessagePacket::reset}) {
        MessagePacket p;
        p.appendNamed("name", "value");
        p.append("second");
        (p.*empty)();
        EXPECT_EQ(p.count(), 0);
        EXPECT_EQ(p.pack(), "");
        EXPECT_EQ(p.find("name"), 0);
        p.append("again");
        EXPECT_EQ(p.count(), 1);
        EXPECT_EQ(p.field(1), "again");
    }
}

}  // namespace
}  // namespace vellora::messaging

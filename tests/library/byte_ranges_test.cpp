/*
 * Tests the HTTP Range helpers, which are used in two steps. parseByteRanges turns a header into
 * {first, last} pairs, with -1 for a missing side, or returns nullopt when the header is to be
 * ignored. settleRanges then rewrites those pairs in place against a file size and reports whether
 * to send the whole file, the listed parts or nothing. A list longer than kMostRanges is refused
 * by the parser, and settling treats it as a request for the whole file.
 */
#include "library/byte_ranges.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellora::library {
namespace {

// Every case settles against a size of 100, so the last byte is 99. A suffix "-5" becomes 100 - 5
// = 95 through 99, and a suffix larger than the file starts at 0. A range starting at or past 100
// is dropped, and the outcome is Unsatisfiable only when no range is left.
TEST(ByteRanges, SettledAgainstTheSize) {
    struct Case {
        ByteRanges ranges;  // as parsed: -1 for a missing side
        RangeOutcome outcome;
        ByteRanges settled;
    } cases[] = {
        {{}, RangeOutcome::Whole, {}},
        {{{0, 9}}, RangeOutcome::Parts, {{0, 9}}},
        {{{90, -1}}, RangeOutcome::Parts, {{90, 99}}},   // "90-"
        {{{-1, 5}}, RangeOutcome::Parts, {{95, 99}}},    // "-5": the last five
        {{{-1, 500}}, RangeOutcome::Parts, {{0, 99}}},   // more than there is
        {{{50, 500}}, RangeOutcome::Parts, {{50, 99}}},  // end clamped
        {{{100, -1}}, RangeOutcome::Unsatisfiable, {}},  // starts at the end
        {{{1000, 2000}}, RangeOutcome::Unsatisfiable, {}},
        {{{-1, 0}}, RangeOutcome::Unsatisfiable, {}},           // "-0"
        {{{1000, -1}, {0, 1}}, RangeOutcome::Parts, {{0, 1}}},  // the outside one dropped
        {ByteRanges(kMostRanges + 1, {0, 0}), RangeOutcome::Whole, {}},
    };
    // settleRanges writes its result into its argument, so each case settles a copy and then
    // compares what is left in it.
    for (Case& c : cases) {
        ByteRanges ranges = c.ranges;
        EXPECT_EQ(settleRanges(ranges, 100), c.outcome);
        EXPECT_EQ(ranges, c.settled);
    }
}

// The unit "bytes" matches in any case, spaces around elements and empty elements are passed over,
// and any malformed element makes the whole header ignored. A number too big for a signed 64-bit
// offset is refused rather than clamped: 9223372036854775807 still parses, one digit more does
// not.
TEST(ByteRanges, ParsedFromTheHeaderOrIgnored) {
    struct Case {
        std::string header;
        std::optional<ByteRanges> ranges;  // nullopt: the header is ignored
    } cases[] = {
        {"bytes=0-99", ByteRanges{{0, 99}}},
        {"bytes=100-", ByteRanges{{100, -1}}},
        {"bytes=-50", ByteRanges{{-1, 50}}},
        {"Bytes=0-0, 5-9 ,-1", ByteRanges{{0, 0}, {5, 9}, {-1, 1}}},
        {"bytes=0-1,,4-", ByteRanges{{0, 1}, {4, -1}}},  // an empty list element
        {"bytes=9223372036854775807-", ByteRanges{{9223372036854775807, -1}}},
        {"bytes=0-99999999999999999999", std::nullopt},  // beyond any offset
        {"bytes=99999999999999999999-", std::nullopt},
        {"chars=0-1", std::nullopt},
        {"bytes 0-1", std::nullopt},
        {"bytes=", std::nullopt},
        {"bytes=,", std::nullopt},
        {"bytes=5-1", std::nullopt},  // ends before it starts
        {"bytes=1", std::nullopt},
        {"bytes=-", std::nullopt},
        {"bytes=+1-2", std::nullopt},
        {"bytes=0x1-2", std::nullopt},
        {"bytes=1--2", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseByteRanges(c.header), c.ranges) << c.header;

    // Builds a header with exactly kMostRanges elements, which parses to that many ranges, while
    // one element more makes the parser return nullopt.
    std::string sixteen = "bytes=0-0";
    for (size_t i = 1; i < kMostRanges; ++i) sixteen += ",0-0";
    ASSERT_TRUE(parseByteRanges(sixteen));
    EXPECT_EQ(parseByteRanges(sixteen)->size(), kMostRanges);
    EXPECT_EQ(parseByteRanges(sixteen + ",0-0"), std::nullopt);
}

// With a size of 0 there is no byte to start at, so both an open range from 0 and a three-byte
// suffix are Unsatisfiable, not Whole.
TEST(ByteRanges, NothingWithinAnEmptyFile) {
    ByteRanges ranges{{0, -1}};
    EXPECT_EQ(settleRanges(ranges, 0), RangeOutcome::Unsatisfiable);
    ranges = {{-1, 3}};
    EXPECT_EQ(settleRanges(ranges, 0), RangeOutcome::Unsatisfiable);
}

}  // namespace
}  // namespace vellora::library

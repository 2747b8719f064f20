#include "library/byte_ranges.h"

#include <gtest/gtest.h>

namespace vellora::library {
namespace {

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
    for (Case& c : cases) {
        ByteRanges ranges = c.ranges;
        EXPECT_EQ(settleRanges(ranges, 100), c.outcome);
        EXPECT_EQ(ranges, c.settled);
    }
}

TEST(ByteRanges, NothingWithinAnEmptyFile) {
    ByteRanges ranges{{0, -1}};
    EXPECT_EQ(settleRanges(ranges, 0), RangeOutcome::Unsatisfiable);
    ranges = {{-1, 3}};
    EXPECT_EQ(settleRanges(ranges, 0), RangeOutcome::Unsatisfiable);
}

}  // namespace
}  // namespace vellora::library

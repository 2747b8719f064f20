/*
 * Checks that parseWholeNumber accepts only text made entirely of decimal digits whose value lies
 * within the bounds, here 0 to 65535; signs, spaces, exponents, hex prefixes, empty text and
 * overflowing digits give no value.
 */
#include "common/base/whole_number.h"

#include <gtest/gtest.h>

namespace vellora {
namespace {

TEST(WholeNumber, OnlyTheWholeTextWithinItsBounds) {
    struct Case {
        const char* text;
        std::optional<long long> expected;
    } cases[] = {
        {"0", 0},
        {"65535", 65535},
        {"-1", std::nullopt},
        {"65536", std::nullopt},
        {"", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseWholeNumber(c.text, 0, 65535), c.expected) << c.text;
}

}  // namespace
}  // namespace vellora

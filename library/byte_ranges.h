// Settling the byte ranges of a Range request against the size of what is
// served, before the HTTP library slices the response by them.
//
// The HTTP library parses "bytes=a-b, a-, -n" into (first, last) pairs with
// -1 for a missing side, but then uses them unchecked against the length:
// a range starting past the end gives a garbage Content-Length, and one
// ending past it announces bytes that never come. So ranges are made
// explicit and clamped here first.
//
// Pure functions; thread-safe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace vellora::library {

using ByteRanges = std::vector<std::pair<ssize_t, ssize_t>>;

enum class RangeOutcome {
    Whole,          // no ranges (or too many to honour): send everything
    Parts,          // send the ranges, now explicit and within the size
    Unsatisfiable,  // none lies within the size: answer 416
};

// More ranges than this in one request are ignored, as a server may do.
inline constexpr size_t kMostRanges = 16;

// Rewrites `ranges` to explicit (first, last) pairs inside [0, size), drops
// those that lie wholly outside, and says what to answer. On Whole and
// Unsatisfiable the ranges are left empty.
RangeOutcome settleRanges(ByteRanges& ranges, uint64_t size);

}  // namespace vellora::library

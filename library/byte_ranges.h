// The Range header of a song request: parsing it, and settling its byte
// ranges against the size of what is served.
//
// A header that cannot be parsed (another unit, a number too large for a
// file offset, a range that ends before it starts, more than kMostRanges
// ranges) is ignored, as HTTP says: the whole file is sent. Ranges that
// parse are made explicit and clamped to the size before anything is sent,
// so no reply announces bytes that never come.
//
// Pure functions; thread-safe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::library {

// (first, last) pairs, both inclusive, with -1 for a missing side:
// "a-b" is (a, b), "a-" is (a, -1), "-n" (the last n bytes) is (-1, n).
using ByteRanges = std::vector<std::pair<ssize_t, ssize_t>>;

enum class RangeOutcome {
    Whole,          // no ranges (or too many to honour): send everything
    Parts,          // send the ranges, now explicit and within the size
    Unsatisfiable,  // none lies within the size: answer 416
};

// More ranges than this in one request are ignored, as a server may do.
inline constexpr size_t kMostRanges = 16;

// The ranges of a Range header value ("bytes=0-99, 200-, -50"), or nullopt
// when the header is to be ignored.
std::optional<ByteRanges> parseByteRanges(std::string_view header);

// Rewrites `ranges` to explicit (first, last) pairs inside [0, size), drops
// those that lie wholly outside, and says what to answer. On Whole and
// Unsatisfiable the ranges are left empty.
RangeOutcome settleRanges(ByteRanges& ranges, uint64_t size);

}  // namespace vellora::library

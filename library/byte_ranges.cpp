#include "library/byte_ranges.h"

#include <algorithm>

namespace vellora::library {

RangeOutcome settleRanges(ByteRanges& ranges, uint64_t size) {
    if (ranges.empty() || ranges.size() > kMostRanges) {
        ranges.clear();
        return RangeOutcome::Whole;
    }
    const auto length = static_cast<ssize_t>(size);
    ByteRanges settled;
    for (auto [first, last] : ranges) {
        if (first < 0) {
            // A suffix "-n": the last n bytes; "-0" asks for nothing.
            if (last <= 0) continue;
            first = std::max<ssize_t>(0, length - last);
            last = length - 1;
        } else if (last < 0 || last >= length) {
            last = length - 1;
        }
        if (first >= length || last < first) continue;
        settled.emplace_back(first, last);
    }
    ranges = std::move(settled);
    return ranges.empty() ? RangeOutcome::Unsatisfiable : RangeOutcome::Parts;
}

}  // namespace vellora::library

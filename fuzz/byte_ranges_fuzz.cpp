// Any Range header parses without a crash into at most kMostRanges ranges,
// and the ranges settled against any size lie inside the file, first byte
// before last, or say why none is sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "library/byte_ranges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellora::library;
    // The first eight bytes are the file's size, the rest the header.
    uint64_t fileSize = 0;
    if (size >= sizeof fileSize) {
        std::memcpy(&fileSize, data, sizeof fileSize);
        fileSize %= uint64_t{1} << 40;
        data += sizeof fileSize;
        size -= sizeof fileSize;
    }
    std::string_view header(reinterpret_cast<const char*>(data), size);
    std::optional<ByteRanges> ranges = parseByteRanges(header);
    if (!ranges) return 0;
    if (ranges->size() > kMostRanges) std::abort();
    RangeOutcome outcome = settleRanges(*ranges, fileSize);
    if (outcome != RangeOutcome::Parts) {
        if (!ranges->empty()) std::abort();
        return 0;
    }
    if (ranges->empty()) std::abort();
    for (const auto& [first, last] : *ranges) {
        if (first < 0 || last < first || static_cast<uint64_t>(last) >= fileSize) std::abort();
    }
    return 0;
}

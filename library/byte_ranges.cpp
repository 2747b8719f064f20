/*
 * Parses a Range header into (first, last) pairs and later settles them against the served size.
 * parseByteRanges checks the "bytes=" unit in any case, splits the rest on commas and turns each
 * element into a pair, with -1 for a missing side. Any malformed element rejects the whole header.
 * settleRanges then makes suffixes and open ends explicit inclusive offsets and drops the pairs
 * that fall outside the size, so a caller parses first and settles once the size is known.
 */
#include "library/byte_ranges.h"

#include <algorithm>
#include <charconv>

namespace vellora::library {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A whole decimal number that fits a file offset; digits only, no sign.
std::optional<ssize_t> offsetOf(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        // Digits only: from_chars alone would accept a leading minus sign for a signed type.
        if (c < '0' || c > '9') return std::nullopt;
    }
    ssize_t value = 0;
    auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports result_out_of_range for a number too large for ssize_t, so such a range
    // rejects the header instead of wrapping.
    if (problem != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

bool startsWithBytesUnit(std::string_view header) {
    constexpr std::string_view kUnit = "bytes=";
    if (header.size() < kUnit.size()) return false;
    for (size_t i = 0; i < kUnit.size(); ++i) {
        char c = header[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kUnit[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<ByteRanges> parseByteRanges(std::string_view header) {
    header = trimmed(header);
    if (!startsWithBytesUnit(header)) return std::nullopt;
    header.remove_prefix(std::string_view("bytes=").size());
    ByteRanges ranges;
    while (true) {
        size_t comma = header.find(',');
        std::string_view oneRange = trimmed(header.substr(0, comma));
        // HTTP lists may hold empty elements ("0-1,,5-"); they name nothing.
        if (!oneRange.empty()) {
            // The range after the kMostRanges-th non-empty one rejects the whole header; empty
            // elements are not counted.
            if (ranges.size() == kMostRanges) return std::nullopt;
            size_t dash = oneRange.find('-');
            if (dash == std::string_view::npos) return std::nullopt;
            std::string_view firstText = oneRange.substr(0, dash);
            std::string_view lastText = oneRange.substr(dash + 1);
            if (firstText.empty()) {
                std::optional<ssize_t> suffix = offsetOf(lastText);
                if (!suffix) return std::nullopt;
                ranges.emplace_back(-1, *suffix);
            } else {
                std::optional<ssize_t> first = offsetOf(firstText);
                std::optional<ssize_t> last =
                    lastText.empty() ? std::optional<ssize_t>(-1) : offsetOf(lastText);
                if (!first || !last) return std::nullopt;
                // An open end (-1) passes this check, while "5-3" is rejected.
                if (*last >= 0 && *last < *first) return std::nullopt;
                ranges.emplace_back(*first, *last);
            }
        }
        if (comma == std::string_view::npos) break;
        header.remove_prefix(comma + 1);
    }
    if (ranges.empty()) return std::nullopt;
    return ranges;
}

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
            // Example: with size 1000, "-50" gives (950, 999), and "-5000" clamps to 0 and gives
            // the whole file.
            first = std::max<ssize_t>(0, length - last);
            last = length - 1;
        } else if (last < 0 || last >= length) {
            last = length - 1;
        }
        // With size 1000, "1200-" starts past the end and is dropped. With size 0 every range is
        // dropped, because last becomes -1.
        if (first >= length || last < first) continue;
        settled.emplace_back(first, last);
    }
    ranges = std::move(settled);
    return ranges.empty() ? RangeOutcome::Unsatisfiable : RangeOutcome::Parts;
}

}  // namespace vellora::library

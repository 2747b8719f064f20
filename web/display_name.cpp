/*
 * Builds a guest's display name by decoding UTF-8 one character at a time, dropping invalid bytes
 * and control characters, then trimming spaces at both ends and cutting to kMostNameCharacters
 * characters.
 */
#include "web/display_name.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "common/text/utf8.h"

namespace vellora::web {
namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

bool isSpace(char32_t c) {
    return c == ' ' || c == 0x3000 || c == 0xa0;
}

}  // namespace

std::string displayName(std::string_view typed) {
    // Each character kept, as its bytes and whether it is a space.
    std::vector<std::pair<std::string_view, bool>> kept;
    while (!typed.empty()) {
        std::optional<text::Utf8Character> c = text::decodeUtf8Character(typed);
        if (!c) {
            // Skips one byte and retries, so "\xff\xfe王\xc3" keeps only 王.
            typed.remove_prefix(1);
            continue;
        }
        if (!isControl(c->codePoint))
            kept.emplace_back(typed.substr(0, c->length), isSpace(c->codePoint));
        typed.remove_prefix(c->length);
    }
    auto first = std::find_if(kept.begin(), kept.end(), [](const auto& c) { return !c.second; });
    // The cut counts from the first non-space, and trailing spaces are trimmed after the cut.
    auto end = first + std::min<std::ptrdiff_t>(kept.end() - first, kMostNameCharacters);
    while (end != first && std::prev(end)->second) --end;
    std::string name;
    for (auto c = first; c != end; ++c) name += c->first;
    return name.empty() ? "访客" : name;
}

}  // namespace vellora::web

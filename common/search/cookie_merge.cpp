/*
 * Splits both cookie strings on ";" and lets each named entry of the newer one replace the first
 * entry of the same name in the older, or join the end. It then rebuilds the list in canonical
 * form without empty or deleted entries.
 */
#include "common/search/cookie_merge.h"

#include <string_view>
#include <vector>

#include "common/text/gbk_text.h"

namespace vellora::search {
namespace {

// Trimmed, and ending in ";" when not empty.
std::string terminated(std::string_view cookies) {
    std::string out = text::trimText(cookies);
    // For example " a=1 " becomes "a=1;".
    if (!out.empty() && out.back() != ';') out += ';';
    return out;
}

// The name of an entry for comparing: without surrounding blanks, in lower
// case. False for an entry without "=", which has no name.
bool entryName(std::string_view entry, std::string& name) {
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) return false;
    // For example " SID =x" gives the name "sid".
    name = text::lowerAscii(text::trimText(entry.substr(0, eq)));
    return true;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string mergeCookieStrings(std::string& older, std::string& newer) {
    newer = terminated(newer);
    std::vector<std::string> entries = text::cutText(terminated(older), ";");
    std::string name, oldName;
    for (std::string& entry : text::cutText(newer, ";")) {
        if (!entryName(entry, name)) continue;
        bool replaced = false;
        for (std::string& old : entries) {
            if (entryName(old, oldName) && oldName == name) {
                // Only the first match is replaced, so a later duplicate in `older` stays, and the
                // replaced entry keeps its place in the list.
                old = entry;
                replaced = true;
                break;
            }
        }
        if (!replaced) entries.push_back(std::move(entry));
    }
    std::string rebuilt;
    for (const std::string& entry : entries) {
        // The filter runs after the merge, so a newer "a=" first replaces an older "a=1" and then
        // both are gone.
        if (endsWith(entry, "=") || endsWith(entry, "=deleted")) continue;
        rebuilt += text::trimText(entry);
        rebuilt += "; ";
    }
    // The trim removes the last blank: "a=1; b=2; " becomes "a=1; b=2;".
    older = text::trimText(rebuilt);
    return older;
}

}  // namespace vellora::search

// Any two cookie strings (the input cut at its first line feed) merge
// without a crash into a canonical string, and `newer` is left trimmed and
// ending in ";".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/search/cookie_merge.h"
#include "common/text/gbk_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vellora::search::mergeCookieStrings;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find('\n');
    std::string older(input.substr(0, cut));
    std::string newer(cut == std::string_view::npos ? "" : input.substr(cut + 1));

    std::string merged = mergeCookieStrings(older, newer);
    if (merged != older) std::abort();
    if (!newer.empty() && (newer.back() != ';' || newer != vellora::text::trimText(newer))) {
        std::abort();
    }
    // Canonical: the trimmed entries, each followed by "; ", all trimmed.
    std::string canonical;
    for (const std::string& entry : vellora::text::cutText(merged, ";")) {
        canonical += vellora::text::trimText(entry) + "; ";
    }
    if (vellora::text::trimText(canonical) != merged) std::abort();
    return 0;
}

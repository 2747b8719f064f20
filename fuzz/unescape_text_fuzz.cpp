// Any bytes unescape without a crash; a text with nothing to resolve comes
// back unchanged, and a resolved text never holds a zero byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/search/text_encoding.h"

namespace {

// Printable ASCII without the characters that escapes, line breaks, the
// "{$}" marker or apostrophes involve.
bool nothingToResolve(std::string_view text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7E || c == '\\' || c == '%' || c == '{' || c == '\'') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string output = vellora::search::unescapeText(input);
    if (nothingToResolve(input) && output != input) std::abort();
    if (output != input && output.find('\0') != std::string::npos) std::abort();
    return 0;
}

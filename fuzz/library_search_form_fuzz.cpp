// Any request body parses without a crash, and a parsed form holds UTF-8
// and a page from 1 on. The same bytes written as a reply's JSON string give
// printable ASCII with no raw quote, comma, percent sign or control inside,
// so no song text can cut or change the fields the song search reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/text/utf8.h"
#include "library/json_text.h"
#include "library/search_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellora::library;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    vellora::Result<SearchForm> form = parseSearchForm(bytes);
    if (form && (!vellora::text::isValidUtf8(form->input) || form->page < 1)) std::abort();
    if (!form && form.error().empty()) std::abort();

    std::string json;
    appendJsonString(json, bytes);
    if (json.size() < 2 || json.front() != '"' || json.back() != '"') std::abort();
    for (size_t i = 1; i + 1 < json.size(); ++i) {
        auto c = static_cast<unsigned char>(json[i]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == ',' || c == '%') std::abort();
    }
    return 0;
}

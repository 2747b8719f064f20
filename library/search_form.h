// The search form that a song search posts to /music/so/:
//   input=<song name>&filter=name&type=<source>&page=<n>
// each value percent-encoded UTF-8.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "common/base/result.h"

namespace vellora::library {

struct SearchForm {
    std::string input;   // UTF-8
    std::string filter;  // what the input names ("name"); the library searches titles and artists
    std::string type;    // the source word; the library is one source and ignores it
    int page = 1;        // 1 first
};

// Reads a urlencoded form body. Fields are separated by "&", name from value
// by the first "="; "%XX" is a byte and "+" a space. Fields of other names
// are ignored. An error that says what is wrong when: a "%" is not followed by
// two hexadecimal digits, a value is not valid UTF-8, "input" is missing,
// a known field comes twice, or "page" is not a whole number from 1 to
// 2147483647 (a missing page is page 1).
Result<SearchForm> parseSearchForm(std::string_view body);

}  // namespace vellora::library

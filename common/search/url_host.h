// The host of a URL, as the cookie handling scopes cookies by it.
//
// Pure function; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vellora::search {

// The host of `url` in lower case (ASCII letters only), without scheme, port
// or path. The host starts after the first "http://" (or else the first
// "https://") anywhere in the text, otherwise at its first character, and
// runs to the first "/" after that. With `mainDomainOnly`, a host of two or
// more labels is reduced to its last two ("a.b.example.com" gives
// "example.com", "10.1.2.3" gives "2.3"); a host of one label stays whole.
std::string urlHost(std::string_view url, bool mainDomainOnly = false);

}  // namespace vellora::search

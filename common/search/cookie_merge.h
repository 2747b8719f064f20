// Merging cookie strings.
//
// A cookie string is a text of entries separated by ";", each a name, "="
// and a value. Its canonical form has every entry trimmed and followed by
// "; ", the whole then trimmed ("a=1; b=2;"); no entries give the empty
// string. Trimming removes ordinary and full-width spaces.
//
// Pure function; thread-safe.
#pragma once

#include <string>

namespace vellora::search {

// Merges `newer` into `older` and returns the result in canonical form,
// which is also left in `older`.
//
// Each entry of `newer` that has an "=" replaces, in place, the first entry
// of `older` with the same name (names compared without surrounding blanks
// and without regard to ASCII letter case; the new spelling wins), or else
// is appended. Entries of `newer` without "=" are ignored; those of `older`
// stay. The result drops every entry that ends with "=" (an empty value) or
// with "=deleted" (how a server deletes a cookie).
//
// `newer` is left trimmed and, when not empty, ending in ";".
std::string mergeCookieStrings(std::string& older, std::string& newer);

}  // namespace vellora::search

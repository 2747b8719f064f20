// Writing UTF-8 text as a JSON string the way a PHP service writes it:
// every character outside ASCII as \uXXXX (lower-case hex; beyond U+FFFF as
// a surrogate pair), slashes as \/, and \b \f \n \r \t for those controls.
//
// The song search reads replies with a pattern over the raw text and then
// resolves escapes as a script string with unescape() applied, so a few
// ASCII characters are written as \u escapes too (as PHP's JSON_HEX_QUOT
// does for the quote), which any JSON reader decodes the same way:
//   "  \u0022  a raw quote could end the pattern's field early
//   \  \u005c  "\u" in a text would be taken for an escape
//   ,  \u002c  "null," anywhere is patched into a placeholder text
//   %  \u0025  "%41" would turn into "A"
// Other controls are \u00XX; invalid UTF-8 becomes \ufffd.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vellora::library {

// Appends `utf8` to `out` as a quoted JSON string.
void appendJsonString(std::string& out, std::string_view utf8);

}  // namespace vellora::library

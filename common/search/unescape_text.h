// Unescaping the text fields of a search reply into the system's GBK texts.
//
// A reply field is read as the body of a single-quoted ECMAScript string
// literal (backslash escapes, octal escapes included), then through
// ECMAScript's unescape ("%uXXXX" and "%XX"), with these round trips around
// it: "\u" is read as "%u"; CR LF and the text "{$}" come back as CR LF;
// apostrophes and right single quotation marks come back as apostrophes; a
// CR that begins the text is dropped. When the field is no valid literal
// body (a lone trailing backslash, a bare line feed or carriage return) or
// resolves to nothing, the input is returned unchanged.
//
// The common shapes of a field are resolved in one pass; anything else takes
// the full way, step by step. fuzz/unescape_text_fuzz.cpp holds both to a
// plain model of the rule.
//
// Pure functions; thread-safe (each thread keeps scratch buffers of its own).
// Never throw but std::bad_alloc.
#pragma once

#include <string>
#include <string_view>

namespace vellora::search {

// Resolves the escapes of a reply field given as GBK text; returns GBK text.
std::string unescapeText(std::string_view text);
// The same for a field in UTF-16, as a regular expression match reads it;
// the fallback is the field itself, in GBK.
std::string unescapeUtf16(std::u16string_view field);

}  // namespace vellora::search

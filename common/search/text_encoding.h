// Text encoding helpers between the system's GBK texts and the search
// service: percent-encoding of form values, code-page conversion of UTF-16LE
// byte strings, find-and-replace in turn, and the unescaping of reply fields.
//
// GBK to UTF-8 itself is common/text/gbk_codec.h's text::gbkToUtf8.
//
// Pure functions without state; thread-safe.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vellora::search {

// Percent-encodes `text`, byte by byte, after converting it from GBK to UTF-8
// when `toUtf8` is set. With `keepSafe`, the bytes "," "-" "." "/", digits and
// ASCII letters pass unchanged; every other byte becomes "%" and two uppercase
// hexadecimal digits (a space is always "%20", never "+").
std::string urlEncode(std::string_view text, bool keepSafe = false, bool toUtf8 = false);

// The code pages that the system converts between.
enum class CodePage { Gbk = 936, Utf8 = 65001 };

// `text` (read up to its first zero byte) as a UTF-16LE byte string that ends
// in one zero code unit.
std::string toUnicode(std::string_view text, CodePage codePage);
// A UTF-16LE byte string, read up to its first zero code unit (a trailing
// odd byte is ignored), as text in `codePage`.
std::string fromUnicode(std::string_view utf16le, CodePage codePage);

struct Replacement {
    std::string_view find;
    std::string_view with;
};

struct ReplaceOptions {
    int count = -1;              // at most this many replacements per pair; negative: all
    int start = 1;               // 1-based byte position where the search begins; 0 or less: 1
    bool caseSensitive = false;  // false folds ASCII letters only
};

// Applies the pairs in order, each to the result of the one before. A pair
// replaces occurrences of its find text from `start` on (the part before is
// copied unchanged); an empty find text changes nothing. Matches never begin
// on the second byte of a two-byte character.
std::string replaceMany(std::string_view text, std::initializer_list<Replacement> pairs,
                        const ReplaceOptions& options = {});

// Resolves the escapes of a reply field and returns GBK text. The field is
// read as the body of a single-quoted ECMAScript string literal (backslash
// escapes, octal escapes included), then through ECMAScript's unescape
// ("%uXXXX" and "%XX"), with these round trips around it: "\u" is read as
// "%u"; CR LF and the text "{$}" come back as CR LF; apostrophes and right
// single quotation marks come back as apostrophes; a CR that begins the text
// is dropped. When the field is no valid literal body (a lone trailing
// backslash, a bare line feed or carriage return) or resolves to nothing,
// the input is returned unchanged.
std::string unescapeText(std::string_view text);
// The same for a field in UTF-16, as a regular expression match reads it;
// the fallback is the field itself, in GBK.
std::string unescapeUtf16(std::u16string_view field);

// `bytes` read as UTF-16LE text (a leading byte-order mark FF FE is skipped,
// reading stops at a zero code unit, a trailing odd byte is ignored) and
// written as GBK.
std::string unicodeBytesToText(std::string_view bytes);

}  // namespace vellora::search

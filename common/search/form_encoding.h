// Building the texts that go to the search service: percent-encoding of form
// values, UTF-16LE byte strings in and out of the system's code pages, and
// find-and-replace in turn.
//
// The code-page conversions themselves are the text layer's (common/text);
// these functions only lay their results out as the service's helpers
// expect them.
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
// Used by the search form (search_form.h).
std::string urlEncode(std::string_view text, bool keepSafe = false, bool toUtf8 = false);

// The code pages that the system converts between.
enum class CodePage { Gbk = 936, Utf8 = 65001 };

// `text` (read up to its first zero byte) as a UTF-16LE byte string that ends
// in one zero code unit.
// Used by the desktop client's helpers; the search has no caller today.
std::string toUnicode(std::string_view text, CodePage codePage);
// A UTF-16LE byte string, read up to its first zero code unit (a trailing
// odd byte is ignored), as text in `codePage`.
// Used by the desktop client's helpers; the search has no caller today.
std::string fromUnicode(std::string_view utf16le, CodePage codePage);

// `bytes` read as UTF-16LE text (a leading byte-order mark FF FE is skipped,
// reading stops at a zero code unit, a trailing odd byte is ignored) and
// written as GBK.
// Used by the desktop client's helpers; the search has no caller today.
std::string unicodeBytesToText(std::string_view bytes);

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
// Used by the desktop client's helpers; the song search patches a reply's
// null values with patchNullValues (song_reply.h), which does its one
// replacement in a single pass.
std::string replaceMany(std::string_view text, std::initializer_list<Replacement> pairs,
                        const ReplaceOptions& options = {});

}  // namespace vellora::search

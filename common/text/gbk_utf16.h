// GBK <-> UTF-16 for the search's hot paths.
//
// A search reply is mostly ASCII (the service writes other characters as
// \uXXXX escapes), and it is cut into a quarter of a million short fields
// per 10 MB. Widening or narrowing an ASCII run directly is many times
// faster than a converter call, so these functions do that for the ASCII
// run that starts a text and hand only the rest to the ICU conversion of
// gbk_codec.h. The results are exactly those of gbkToUtf16 and utf16ToGbk:
// code page 936 maps ASCII onto itself.
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::text {

// Writes the UTF-16 form of `gbk` to `out`, which has room for gbk.size()
// units (a character never yields more than one unit per byte); returns the
// number of units written.
size_t writeUtf16(std::string_view gbk, char16_t* out);
// Appends the UTF-16 form of `gbk` to `out`.
void appendUtf16(std::string_view gbk, std::u16string& out);
std::u16string toUtf16(std::string_view gbk);

// Appends the GBK form of `utf16` to `out`; characters that GBK cannot hold
// become "?".
void appendGbk(std::u16string_view utf16, std::string& out);
std::string toGbk(std::u16string_view utf16);
// Writes the GBK bytes of one code unit (none, one or two) to `out` and
// returns their count, as appendGbk would write them; -1 for a surrogate,
// whose character needs its pair.
int writeGbkUnit(char16_t unit, char* out);

// For each UTF-16 code unit of toUtf16(gbk), the 0-based byte offset in
// `gbk` of the character it came from, followed by one entry holding
// gbk.size().
std::vector<int32_t> utf16ByteOffsets(std::string_view gbk);

}  // namespace vellora::text

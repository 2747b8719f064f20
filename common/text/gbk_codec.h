// Conversion between GBK (Windows code page 936) text and Unicode.
//
// The whole system keeps its texts as GBK bytes; these functions are the one
// place where GBK meets UTF-8 (terminal, Qt, HTTP forms) or UTF-16 (regular
// expressions). The mapping is Windows 936's, including byte 0x80 as U+20AC
// and the user-defined area as U+E000 onwards. A character that code page 936
// cannot hold becomes "?"; a byte sequence that is not valid GBK (or UTF-8)
// decodes to U+FFFD.
//
// The conversions go through the thread's ICU converter (icu_converter.h),
// so an ICU without windows-936 ends the process on first use.
//
// Thread-safe: every thread uses a converter of its own.
#pragma once

#include <string>
#include <string_view>

namespace vellora::text {

std::string gbkToUtf8(std::string_view gbk);
std::string utf8ToGbk(std::string_view utf8);

std::u16string gbkToUtf16(std::string_view gbk);
std::string utf16ToGbk(std::u16string_view utf16);

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace vellora::text

/*
 * Converts text between GBK bytes, UTF-16 and UTF-8 through ICU. GBK conversions use this thread's
 * converter from gbkConverter(), reset before each use. UTF-8 conversions use ICU's string
 * functions, which put U+FFFD in place of bad input. Each function sizes its output to an upper
 * bound and then shrinks it to the count ICU reports. An ICU failure gives an empty string.
 */
#include "common/text/gbk_codec.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include "common/text/icu_converter.h"

namespace vellora::text {

std::u16string gbkToUtf16(std::string_view gbk) {
    if (gbk.empty()) return {};
    UConverter& conv = gbkConverter();
    // Clears any state an earlier conversion left on this thread's shared converter, such as a
    // lead byte still waiting for its second byte.
    ucnv_resetToUnicode(&conv);
    // A GBK character never yields more than one UTF-16 unit per byte.
    std::u16string out(gbk.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(&conv, out.data(), static_cast<int32_t>(out.size()), gbk.data(),
                              static_cast<int32_t>(gbk.size()), &status);
    // This warning only means the output filled the buffer exactly, with no room for a terminator,
    // so the text is still kept.
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string utf16ToGbk(std::u16string_view utf16) {
    if (utf16.empty()) return {};
    UConverter& conv = gbkConverter();
    ucnv_resetFromUnicode(&conv);
    // Two bytes per UTF-16 unit is enough, since no GBK character is longer.
    std::string out(utf16.size() * 2, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(&conv, out.data(), static_cast<int32_t>(out.size()), utf16.data(),
                                static_cast<int32_t>(utf16.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    // One unit per byte is enough: a four-byte sequence gives two units, and a bad byte gives one
    // U+FFFD.
    std::u16string out(utf8.size(), u'\0');
    int32_t n = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    if (utf16.empty()) return {};
    // Three bytes per unit is enough: a BMP unit takes at most three, and a surrogate pair takes
    // four for its two units.
    std::string out(utf16.size() * 3, '\0');
    int32_t n = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, utf16.data(),
                       static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string gbkToUtf8(std::string_view gbk) {
    return utf16ToUtf8(gbkToUtf16(gbk));
}
std::string utf8ToGbk(std::string_view utf8) {
    return utf16ToGbk(utf8ToUtf16(utf8));
}

}  // namespace vellora::text

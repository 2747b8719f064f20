#include "common/search/gbk_utf16.h"

#include <unicode/ucnv.h>

#include <memory>

#include "common/text/gbk_codec.h"

namespace vellora::search {
namespace {

// Length of the ASCII run at the start of `text`. Checks eight bytes at a
// time: the search replies this serves run to megabytes of ASCII.
size_t asciiPrefix(std::string_view text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        unsigned char any = 0;
        for (size_t k = 0; k < 8; ++k) any |= static_cast<unsigned char>(text[i + k]);
        if (any & 0x80) break;
    }
    while (i < text.size() && !(static_cast<unsigned char>(text[i]) & 0x80)) ++i;
    return i;
}

size_t asciiPrefix(std::u16string_view text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        char16_t any = 0;
        for (size_t k = 0; k < 8; ++k) any |= text[i + k];
        if (any & 0xFF80) break;
    }
    while (i < text.size() && text[i] < 0x80) ++i;
    return i;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

}  // namespace

void appendUtf16(std::string_view gbk, std::u16string& out) {
    size_t ascii = asciiPrefix(gbk);
    size_t at = out.size();
    out.resize(at + ascii);
    for (size_t i = 0; i < ascii; ++i) out[at + i] = static_cast<unsigned char>(gbk[i]);
    // The prefix ends on a character boundary: every byte of it is a
    // character of its own.
    if (ascii < gbk.size()) out += text::gbkToUtf16(gbk.substr(ascii));
}

std::u16string toUtf16(std::string_view gbk) {
    std::u16string out;
    appendUtf16(gbk, out);
    return out;
}

void appendGbk(std::u16string_view utf16, std::string& out) {
    size_t ascii = asciiPrefix(utf16);
    size_t at = out.size();
    out.resize(at + ascii);
    for (size_t i = 0; i < ascii; ++i) out[at + i] = static_cast<char>(utf16[i]);
    if (ascii < utf16.size()) out += text::utf16ToGbk(utf16.substr(ascii));
}

std::string toGbk(std::u16string_view utf16) {
    std::string out;
    appendGbk(utf16, out);
    return out;
}

std::vector<int32_t> utf16ByteOffsets(std::string_view gbk) {
    std::vector<int32_t> offsets;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open("windows-936", &status));
    if (U_FAILURE(status)) return offsets;
    // A GBK character never yields more than one UTF-16 unit per byte.
    std::u16string units(gbk.size(), u'\0');
    offsets.resize(gbk.size() + 1);
    UChar* target = units.data();
    const char* source = gbk.data();
    ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source,
                   gbk.data() + gbk.size(), offsets.data(), true, &status);
    size_t produced = U_FAILURE(status) ? 0 : static_cast<size_t>(target - units.data());
    offsets.resize(produced);
    offsets.push_back(static_cast<int32_t>(gbk.size()));
    return offsets;
}

}  // namespace vellora::search

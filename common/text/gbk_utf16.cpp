#include "common/text/gbk_utf16.h"

#include <unicode/ucnv.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <memory>

#include "common/text/gbk_codec.h"
#include "common/text/icu_converter.h"

namespace vellora::text {
namespace {

// Length of the ASCII run at the start of `text`.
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

bool isSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// The GBK bytes of every code unit that is no surrogate, as the text layer's
// converter writes them ("?" where GBK has no character, nothing for the
// invisible ones it drops, such as the soft hyphen): a value below 0x100 is
// one byte, kNoBytes none, any other the lead byte times 256 plus the second.
// Code page 936 is stateless, so a text converts unit by unit; the table
// spares the many short fields of a reply a converter call each.
using GbkTable = std::array<uint16_t, 0x10000>;
constexpr uint16_t kNoBytes = 0xFFFF;  // 0xFF never leads a character

std::unique_ptr<GbkTable> buildGbkTable() {
    auto table = std::make_unique<GbkTable>();
    table->fill(kNoBytes);
    std::u16string units;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        if (!isSurrogate(static_cast<char16_t>(u))) units += static_cast<char16_t>(u);
    }
    UConverter& converter = gbkConverter();
    ucnv_resetFromUnicode(&converter);
    std::string bytes(units.size() * 2, '\0');
    std::vector<int32_t> offsets(bytes.size());
    char* target = bytes.data();
    const UChar* source = units.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(&converter, &target, bytes.data() + bytes.size(), &source,
                     units.data() + units.size(), offsets.data(), true, &status);
    if (U_FAILURE(status)) return nullptr;
    size_t written = static_cast<size_t>(target - bytes.data());
    for (size_t j = 0; j < written; ++j) {
        char16_t unit = units[static_cast<size_t>(offsets[j])];
        auto byte = static_cast<unsigned char>(bytes[j]);
        bool second = j > 0 && offsets[j - 1] == offsets[j];
        (*table)[unit] = second ? static_cast<uint16_t>((*table)[unit] << 8 | byte) : byte;
    }
    return table;
}

// Built on first use; nothing when ICU failed to convert the table.
const GbkTable* gbkTable() {
    static const std::unique_ptr<GbkTable> table = buildGbkTable();
    return table.get();
}

}  // namespace

size_t writeUtf16(std::string_view gbk, char16_t* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
    size_t i = 0;
#ifdef __SSE2__
    // Sixteen ASCII bytes at a time: one test of their high bits, then
    // interleaved with zero bytes into sixteen code units.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= gbk.size(); i += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        if (_mm_movemask_epi8(chunk) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
    }
#endif
    for (; i < gbk.size() && bytes[i] < 0x80; ++i) out[i] = bytes[i];
    if (i == gbk.size()) return i;
    // The ASCII run ends on a character boundary: each of its bytes is a
    // character of its own.
    std::u16string rest = gbkToUtf16(gbk.substr(i));
    std::copy(rest.begin(), rest.end(), out + i);
    return i + rest.size();
}

void appendUtf16(std::string_view gbk, std::u16string& out) {
    size_t at = out.size();
    out.resize(at + gbk.size());
    out.resize(at + writeUtf16(gbk, out.data() + at));
}

std::u16string toUtf16(std::string_view gbk) {
    std::u16string out;
    appendUtf16(gbk, out);
    return out;
}

void appendGbk(std::u16string_view utf16, std::string& out) {
    size_t ascii = asciiPrefix(utf16);
    size_t at = out.size();
    std::u16string_view rest = utf16.substr(ascii);
    // A surrogate pair is one character (and one "?"): the converter knows.
    const GbkTable* table = rest.empty() ? nullptr : gbkTable();
    bool tableServes =
        rest.empty() || (table && std::none_of(rest.begin(), rest.end(), isSurrogate));
    // At most two bytes a unit.
    out.resize(at + ascii + (tableServes ? rest.size() * 2 : 0));
    char* w = out.data() + at;
    for (size_t i = 0; i < ascii; ++i) *w++ = static_cast<char>(utf16[i]);
    if (!tableServes) {
        out += utf16ToGbk(rest);
        return;
    }
    for (char16_t unit : rest) {
        uint16_t code = (*table)[unit];
        if (code == kNoBytes) continue;
        if (code >= 0x100) *w++ = static_cast<char>(code >> 8);
        *w++ = static_cast<char>(code & 0xFF);
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

int writeGbkUnit(char16_t unit, char* out) {
    if (unit < 0x80) {
        *out = static_cast<char>(unit);
        return 1;
    }
    if (isSurrogate(unit)) return -1;
    const GbkTable* table = gbkTable();
    if (!table) {
        std::string bytes = utf16ToGbk(std::u16string_view(&unit, 1));
        std::copy(bytes.begin(), bytes.end(), out);
        return static_cast<int>(bytes.size());
    }
    uint16_t code = (*table)[unit];
    if (code == kNoBytes) return 0;
    if (code < 0x100) {
        *out = static_cast<char>(code);
        return 1;
    }
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
    return 2;
}

std::string toGbk(std::u16string_view utf16) {
    std::string out;
    appendGbk(utf16, out);
    return out;
}

std::vector<int32_t> utf16ByteOffsets(std::string_view gbk) {
    std::vector<int32_t> offsets;
    UConverter& converter = gbkConverter();
    ucnv_resetToUnicode(&converter);
    // A GBK character never yields more than one UTF-16 unit per byte.
    std::u16string units(gbk.size(), u'\0');
    offsets.resize(gbk.size() + 1);
    UChar* target = units.data();
    const char* source = gbk.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(&converter, &target, units.data() + units.size(), &source,
                   gbk.data() + gbk.size(), offsets.data(), true, &status);
    size_t produced = U_FAILURE(status) ? 0 : static_cast<size_t>(target - units.data());
    offsets.resize(produced);
    offsets.push_back(static_cast<int32_t>(gbk.size()));
    return offsets;
}

}  // namespace vellora::text

#include "common/search/song_reply.h"

#include <algorithm>
#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/search/regex_matcher.h"
#include "common/search/unescape_text.h"
#include "common/text/gbk_text.h"

namespace vellora::search {
namespace {

bool isLead(char c) {
    return text::isLeadByte(static_cast<unsigned char>(c));
}

// Whether the quote at `quote` is escaped, for a string whose text starts at
// `begin`. The backslashes before it count, except one that is the second
// byte of a two-byte character: that is the case when the bytes that could
// open a character, right before the backslashes, are odd in number.
// (A quote, below 0x40, is never a second byte itself.)
bool isEscaped(std::string_view reply, size_t begin, size_t quote) {
    size_t run = quote;
    while (run > begin && reply[run - 1] == '\\') --run;
    size_t backslashes = quote - run;
    if (backslashes == 0) return false;
    size_t leads = run;
    while (leads > begin && isLead(reply[leads - 1])) --leads;
    if ((run - leads) % 2 == 1) --backslashes;
    return backslashes % 2 == 1;
}

// The first quote or zero byte at or after `from`, or the end of the reply.
size_t findQuoteOrZero(std::string_view reply, size_t from) {
    const char* text = reply.data();
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i zero = _mm_setzero_si128();
    for (; from + 16 <= reply.size(); from += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
        int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, zero)));
        if (mask != 0)
            return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    while (from < reply.size() && text[from] != '"' && text[from] != '\0') ++from;
    return from;
}

bool isNullAt(std::string_view reply, size_t i) {
    static constexpr std::string_view kNull = "null";
    if (reply.size() - i < kNull.size() + 1) return false;
    for (size_t k = 0; k < kNull.size(); ++k) {
        if ((reply[i + k] | 0x20) != kNull[k]) return false;
    }
    char next = reply[i + kNull.size()];
    return next == ',' || next == '}';
}

}  // namespace

std::string patchNullValues(std::string_view reply) {
    // Outside strings a byte matters when it opens a string, may begin a
    // null, opens a two-byte character (whose second byte is skipped) or
    // ends the text.
    static constexpr auto kStops = [] {
        std::array<bool, 256> stops{};
        for (size_t b = 0x81; b <= 0xFE; ++b) stops[b] = true;
        stops['"'] = stops['n'] = stops['N'] = stops[0] = true;
        return stops;
    }();
    std::string out;
    // Patching grows a reply with many null lyrics a little: some room up
    // front spares a copy of the whole text on the way.
    out.reserve(reply.size() + reply.size() / 8);
    size_t copied = 0;
    size_t i = 0;
    while (i < reply.size()) {
        char c = reply[i];
        if (!kStops[static_cast<unsigned char>(c)]) {
            ++i;
        } else if (c == '"') {
            // Skip the string: to each quote, then a look back.
            size_t end = findQuoteOrZero(reply, i + 1);
            while (end < reply.size() && reply[end] == '"' && isEscaped(reply, i + 1, end)) {
                end = findQuoteOrZero(reply, end + 1);
            }
            if (end == reply.size() || reply[end] == '\0') {
                i = end;
                break;
            }
            i = end + 1;
        } else if (c == '\0') {
            break;
        } else if (isLead(c)) {
            if (i + 1 < reply.size() && reply[i + 1] == '\0') {
                ++i;
                break;
            }
            i += 2;
        } else if (isNullAt(reply, i)) {
            out.append(reply.substr(copied, i - copied));
            out += reply[i + 4] == ',' ? "\"" + std::string(kNullFieldText) + "\"" : "\"\"";
            i += 4;
            copied = i;
        } else {
            ++i;
        }
    }
    out.append(reply.substr(copied, std::min(i, reply.size()) - copied));
    return out;
}

std::vector<SongRow> parseSongReply(std::string_view reply) {
    RegexMatcher matcher;
    matcher.execute(kReplyPattern, patchNullValues(reply));
    std::vector<SongRow> rows;
    rows.reserve(static_cast<size_t>(matcher.matchCount()));
    for (int i = 1; i <= matcher.matchCount(); ++i) {
        SongRow& row = rows.emplace_back();
        row.title = unescapeUtf16(matcher.subMatchUtf16(i, 1));
        row.singer = unescapeUtf16(matcher.subMatchUtf16(i, 2));
        row.lyrics = unescapeUtf16(matcher.subMatchUtf16(i, 3));
        row.url = unescapeUtf16(matcher.subMatchUtf16(i, 4));
        row.picture = unescapeUtf16(matcher.subMatchUtf16(i, 5));
    }
    return rows;
}

}  // namespace vellora::search

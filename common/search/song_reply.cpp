#include "common/search/song_reply.h"

#include "common/search/regex_matcher.h"
#include "common/search/text_encoding.h"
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
    std::string out;
    out.reserve(reply.size());
    size_t copied = 0;
    for (size_t i = 0; i < reply.size();) {
        char c = reply[i];
        if (c == '"') {
            // Skip the string: memchr-fast to each quote, then a look back.
            size_t quote = reply.find('"', i + 1);
            while (quote != std::string_view::npos && isEscaped(reply, i + 1, quote)) {
                quote = reply.find('"', quote + 1);
            }
            i = quote == std::string_view::npos ? reply.size() : quote + 1;
        } else if ((c == 'n' || c == 'N') && isNullAt(reply, i)) {
            out.append(reply.substr(copied, i - copied));
            out += reply[i + 4] == ',' ? "\"" + std::string(kNullFieldText) + "\"" : "\"\"";
            i += 4;
            copied = i;
        } else {
            i += isLead(c) ? 2 : 1;
        }
    }
    out.append(reply.substr(copied));
    return out;
}

std::vector<SongRow> parseSongReply(std::string_view reply) {
    RegexMatcher matcher;
    matcher.execute(kReplyPattern, patchNullValues(text::untilNul(reply)));
    std::vector<SongRow> rows;
    rows.reserve(static_cast<size_t>(matcher.matchCount()));
    for (int i = 1; i <= matcher.matchCount(); ++i) {
        SongRow& row = rows.emplace_back();
        row.title = unescapeText(matcher.subMatch(i, 1));
        row.singer = unescapeText(matcher.subMatch(i, 2));
        row.lyrics = unescapeText(matcher.subMatch(i, 3));
        row.url = unescapeText(matcher.subMatch(i, 4));
        row.picture = unescapeText(matcher.subMatch(i, 5));
    }
    return rows;
}

}  // namespace vellora::search

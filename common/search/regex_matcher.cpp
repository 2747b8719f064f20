#include "common/search/regex_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/text/gbk_utf16.h"

namespace vellora::search {
namespace {

using text::toGbk;
using text::toUtf16;
using text::utf16ByteOffsets;
using text::writeUtf16;

struct CodeFree {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct CompileContextFree {
    void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using CompileContext = std::unique_ptr<pcre2_compile_context, CompileContextFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

PCRE2_SPTR units(std::u16string_view text) {
    return reinterpret_cast<PCRE2_SPTR>(text.data());
}

// In multiline mode "^" and "$" break lines at LF, CR, U+2028 and U+2029,
// each on its own, as ECMAScript does. No PCRE2 newline convention is that
// set (ANYCRLF and ANY take CR LF as one break, ANY adds VT, FF and NEL) and
// the convention also decides what "." skips, which stays LF alone. So the
// pattern's own anchors become lookarounds: "^" is "no character before, or
// a line break", "$" "no character after, or a line break"; between the CR
// and the LF of a CR LF an empty line begins and ends.
constexpr std::u16string_view kLineStart = u"(?<![^\\n\\r\\u2028\\u2029])";
constexpr std::u16string_view kLineEnd = u"(?![^\\n\\r\\u2028\\u2029])";

// `pattern` with every "^" and "$" that is an anchor (not escaped, not in a
// character class, \Q...\E quote or (?#...) comment) replaced as above.
std::u16string withLineBreakAnchors(std::u16string_view pattern) {
    std::u16string out;
    out.reserve(pattern.size() + 16);
    size_t i = 0;
    auto copyTo = [&](size_t end) {
        end = std::min(end, pattern.size());
        out.append(pattern.substr(i, end - i));
        i = end;
    };
    while (i < pattern.size()) {
        char16_t c = pattern[i];
        if (c == u'\\') {
            if (pattern.substr(i, 2) == u"\\Q") {
                size_t end = pattern.find(u"\\E", i + 2);
                copyTo(end == std::u16string_view::npos ? end : end + 2);
            } else {
                copyTo(i + 2);
            }
        } else if (c == u'[') {
            // A "]" right after "[" or "[^" belongs to the class.
            size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == u'^') ++j;
            if (j < pattern.size() && pattern[j] == u']') ++j;
            while (j < pattern.size() && pattern[j] != u']') {
                if (pattern[j] == u'\\') {
                    j += 2;
                } else if (pattern[j] == u'[' && j + 1 < pattern.size() &&
                           (pattern[j + 1] == u':' || pattern[j + 1] == u'.' ||
                            pattern[j + 1] == u'=')) {
                    size_t close = pattern.find(std::u16string{pattern[j + 1], u']'}, j + 2);
                    j = close == std::u16string_view::npos ? j + 1 : close + 2;
                } else {
                    ++j;
                }
            }
            copyTo(j + 1);
        } else if (pattern.substr(i, 3) == u"(?#") {
            size_t end = pattern.find(u')', i);
            copyTo(end == std::u16string_view::npos ? end : end + 1);
        } else if (c == u'^') {
            out.append(kLineStart);
            ++i;
        } else if (c == u'$') {
            out.append(kLineEnd);
            ++i;
        } else {
            copyTo(i + 1);
        }
    }
    return out;
}

Code compile(std::u16string_view pattern, const MatchOptions& matchOptions) {
    CompileContext context(pcre2_compile_context_create(nullptr));
    if (!context) return nullptr;
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    // UTF mode folds case beyond ASCII too; the subject always comes from a
    // conversion, but MATCH_INVALID_UTF also spares each match call the
    // validity check of the whole remaining subject.
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX;
    if (matchOptions.ignoreCase) options |= PCRE2_CASELESS;
    // Without multiline, "$" matches only at the very end, as in ECMAScript.
    options |= matchOptions.multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
    std::u16string anchored;
    if (matchOptions.multiline) {
        anchored = withLineBreakAnchors(pattern);
        pattern = anchored;
    }
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    Code code(pcre2_compile(units(pattern), pattern.size(), options, &error, &errorOffset,
                            context.get()));
    // Without JIT (an unsupported machine) matching falls back to the
    // interpreter by itself.
    if (code) pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    return code;
}

}  // namespace

struct RegexMatcher::Results {
    std::string pattern;
    std::string subject;  // GBK, as given
    // The subject's UTF-16 form, which was matched. A buffer of its own, not
    // a string: a reply of megabytes is not zero-filled before it is
    // converted.
    std::unique_ptr<char16_t[]> unitBuffer;
    std::u16string_view units;
    bool compiled = false;
    size_t groupCount = 0;
    // Per match, groupCount + 1 pairs of start and end in `units` (the whole
    // match first); PCRE2_UNSET for a group that took part in no match.
    std::vector<size_t> spans;

    // Byte offsets of the units, built on the first position asked for.
    mutable std::once_flag offsetsBuilt;
    mutable std::vector<int32_t> byteOffsets;

    size_t matchCount() const { return spans.size() / (2 * (groupCount + 1)); }

    // The span of group k (0: the whole match) of match i, both 1-based for
    // i; false when there is no such match or group.
    bool span(int i, int k, size_t& start, size_t& end) const {
        if (i < 1 || static_cast<size_t>(i) > matchCount() || k < 0 ||
            static_cast<size_t>(k) > groupCount) {
            return false;
        }
        size_t at = (static_cast<size_t>(i - 1) * (groupCount + 1) + static_cast<size_t>(k)) * 2;
        start = spans[at];
        end = spans[at + 1];
        return start != PCRE2_UNSET;
    }

    std::string text(int i, int k, int* position) const {
        size_t start = 0, end = 0;
        if (!span(i, k, start, end)) {
            if (position) *position = -2;
            return {};
        }
        if (position) {
            std::call_once(offsetsBuilt, [this] { byteOffsets = utf16ByteOffsets(subject); });
            *position = start < byteOffsets.size() ? byteOffsets[start] : -2;
        }
        return toGbk(units.substr(start, end - start));
    }
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher&) = default;
RegexMatcher& RegexMatcher::operator=(const RegexMatcher&) = default;

bool RegexMatcher::execute(std::string_view pattern, std::string subject, MatchOptions options) {
    auto results = std::make_shared<Results>();
    results->pattern = pattern;
    results->unitBuffer.reset(new char16_t[std::max<size_t>(subject.size(), 1)]);
    results->units = {results->unitBuffer.get(), writeUtf16(subject, results->unitBuffer.get())};
    results->subject = std::move(subject);
    Code code = compile(toUtf16(pattern), options);
    MatchData matchData(code ? pcre2_match_data_create_from_pattern(code.get(), nullptr) : nullptr);
    if (matchData) {
        results->compiled = true;
        uint32_t groups = 0;
        pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
        results->groupCount = groups;
        std::u16string_view text = results->units;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData.get());
        for (size_t start = 0; start <= text.size();) {
            int rc = pcre2_match(code.get(), units(text), text.size(), start, 0, matchData.get(),
                                 nullptr);
            if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
                // The interpreter keeps its backtracking frames on the heap.
                rc = pcre2_match(code.get(), units(text), text.size(), start, PCRE2_NO_JIT,
                                 matchData.get(), nullptr);
            }
            if (rc < 0) break;  // no further match, or a match limit reached
            results->spans.insert(results->spans.end(), ovector, ovector + 2 * (groups + 1));
            if (!options.global) break;
            // After an empty match the next search starts one unit later.
            start = ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
        }
    }
    results_ = std::move(results);
    return results_->compiled;
}

std::string RegexMatcher::pattern() const {
    return results_ ? results_->pattern : std::string();
}

std::string RegexMatcher::replace(std::string_view replacement) const {
    if (!results_ || !results_->compiled) return {};
    const Results& r = *results_;
    std::u16string_view subject = r.units;
    std::u16string with = toUtf16(replacement);
    std::u16string out;
    size_t copied = 0;
    for (int i = 1; i <= static_cast<int>(r.matchCount()); ++i) {
        size_t start = 0, end = 0;
        r.span(i, 0, start, end);
        out.append(subject.substr(copied, start - copied));
        for (size_t p = 0; p < with.size(); ++p) {
            char16_t next = p + 1 < with.size() ? with[p + 1] : u'\0';
            if (with[p] != u'$' || next == u'\0') {
                out += with[p];
                continue;
            }
            auto digit = [](char16_t c) { return c >= u'0' && c <= u'9' ? c - u'0' : -1; };
            int one = digit(next);
            int two = p + 2 < with.size() && one >= 0 && digit(with[p + 2]) >= 0
                          ? one * 10 + digit(with[p + 2])
                          : -1;
            size_t gs = 0, ge = 0;
            if (next == u'$') {
                out += u'$';
            } else if (next == u'&') {
                out.append(subject.substr(start, end - start));
            } else if (next == u'`') {
                out.append(subject.substr(0, start));
            } else if (next == u'\'') {
                out.append(subject.substr(end));
            } else if (two >= 1 && static_cast<size_t>(two) <= r.groupCount) {
                if (r.span(i, two, gs, ge)) out.append(subject.substr(gs, ge - gs));
                ++p;
            } else if (one >= 1 && static_cast<size_t>(one) <= r.groupCount) {
                if (r.span(i, one, gs, ge)) out.append(subject.substr(gs, ge - gs));
            } else {
                out += u'$';  // not a reference: the dollar sign stands for itself
                continue;
            }
            ++p;
        }
        copied = end;
    }
    out.append(subject.substr(copied));
    return toGbk(out);
}

int RegexMatcher::matchCount() const {
    return results_ ? static_cast<int>(results_->matchCount()) : 0;
}

std::string RegexMatcher::matchText(int i, int* position) const {
    if (!results_) {
        if (position) *position = -2;
        return {};
    }
    return results_->text(i, 0, position);
}

int RegexMatcher::firstIndex(int i) const {
    size_t start = 0, end = 0;
    if (!results_ || !results_->span(i, 0, start, end)) return -1;
    return static_cast<int>(start);
}

std::string RegexMatcher::subMatch(int i, int k, int* position) const {
    if (!results_ || k < 1) {
        if (position) *position = -2;
        return {};
    }
    return results_->text(i, k, position);
}

std::u16string_view RegexMatcher::subMatchUtf16(int i, int k) const {
    size_t start = 0, end = 0;
    if (!results_ || k < 1 || !results_->span(i, k, start, end)) return {};
    return results_->units.substr(start, end - start);
}

int RegexMatcher::subMatchCount() const {
    return results_ && results_->matchCount() > 0 ? static_cast<int>(results_->groupCount) : 0;
}

}  // namespace vellora::search

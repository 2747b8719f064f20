// RegexMatcher: runs one regular expression over a GBK text and reads the
// matches and their groups back as GBK text.
//
// Matching works on the subject's UTF-16 form (PCRE2's 16-bit library, JIT
// compiled), so "." is one character whatever its GBK length, and a match's
// firstIndex counts UTF-16 code units. Patterns follow ECMAScript's syntax
// as PCRE2 reads it (lazy repetition, groups numbered by their opening
// parenthesis, \uXXXX); "." matches any character but a line feed, while
// "^" and "$" of a multiline run also see CR, U+2028 and U+2029 as breaks.
//
// A bad pattern gives no match collection: execute returns false and every
// read is empty or 0. Match numbers i and group numbers k count from 1; a
// number outside the collection reads as the empty text.
//
// Value semantics: a copy reads the same results and is independent of the
// original from then on. An object is not thread-safe; distinct objects
// (copies included) may be used on distinct threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vellora::search {

// How a run matches; each defaults to on.
struct MatchOptions {
    bool ignoreCase = true;  // compare letters without regard to case
    // "^" and "$" match at line breaks too: LF, CR, U+2028 and U+2029, each
    // a break of its own (a CR LF holds an empty line between its two).
    bool multiline = true;
    bool global = true;  // find every match rather than the first
};

class RegexMatcher {
  public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&);
    RegexMatcher& operator=(const RegexMatcher&);

    // Runs `pattern` over `subject` and keeps the results, replacing those of
    // any earlier run. True when the pattern compiled (the collection may
    // still be empty).
    bool execute(std::string_view pattern, std::string subject, MatchOptions options = {});

    // The pattern of the last run; empty before the first.
    std::string pattern() const;
    // The last run's subject with each match replaced by `replacement`, in
    // which "$&", "$`", "$'", "$1".."$99" and "$$" stand for the match, the
    // text before and after it, a group, and a dollar sign.
    std::string replace(std::string_view replacement = {}) const;

    int matchCount() const;
    // Match i. With `position`, also its 0-based byte offset in the subject
    // (-2 when there is no match i).
    std::string matchText(int i, int* position = nullptr) const;
    // The 0-based index of match i in the subject's UTF-16 form, -1 when
    // there is no match i.
    int firstIndex(int i) const;
    // Group k of match i; the empty text for a group that took part in no
    // match. With `position`, also its 0-based byte offset in the subject
    // (-2 when it did not take part or does not exist).
    std::string subMatch(int i, int k, int* position = nullptr) const;
    // Group k of match i as the matched UTF-16 units, without the conversion
    // to GBK; valid until this object runs again, is assigned or destroyed.
    std::u16string_view subMatchUtf16(int i, int k) const;
    // The number of groups in the pattern; 0 when there is no match.
    int subMatchCount() const;

  private:
    struct Results;
    // Immutable once a run has built it, so copies share it.
    std::shared_ptr<const Results> results_;
};

}  // namespace vellora::search

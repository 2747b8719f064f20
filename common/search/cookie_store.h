// CookieStore: the process's cookies, by store key ("http://" and a cookie
// domain), each a name with a value and no attributes, kept for the life of
// the process. Nothing is ever removed: a write adds a cookie or replaces
// the one of the same name.
//
// Thread-safe: one lock guards the cookies, and each operation holds it
// throughout. Two requests that overlap interleave their writes cookie by
// cookie; the last write of a name wins.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::search {

class CookieStore {
  public:
    // A reader's buffer: at most this many bytes, the terminating zero
    // included, so a read holds at most 1023 characters.
    static constexpr size_t kReadLimit = 1024;

    // The one store of the process.
    static CookieStore& instance();

    // All cookies of `key` as "name=value" entries separated by "; ", in the
    // order in which their names were first written. Nothing when the key
    // has no cookies or the text does not fit kReadLimit.
    std::optional<std::string> read(std::string_view key) const;
    // Writes one cookie. The name is taken without surrounding blanks and
    // compared without regard to ASCII letter case, as cookie strings are
    // merged: a later write replaces an earlier one's spelling and value.
    void write(std::string_view key, std::string_view name, std::string_view value);

  private:
    struct Cookie {
        std::string name;
        std::string value;
    };
    mutable std::mutex mutex_;                                         // guards cookies_
    std::map<std::string, std::vector<Cookie>, std::less<>> cookies_;  // by key
};

// The cookie string that the process store holds for `domain` (the key
// "http://" + domain), not yet in canonical form; empty when the store has
// none or too many.
std::string readCookieStore(std::string_view domain);

// Writes every entry of `cookieString` that has an "=" to the process store
// under "http://" + domain: the name is the text before the first "=", the
// value all the text after it. Entries without "=" are skipped.
void writeCookieStore(std::string_view domain, std::string_view cookieString);

}  // namespace vellora::search

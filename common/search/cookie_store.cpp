#include "common/search/cookie_store.h"

#include "common/text/gbk_text.h"

namespace vellora::search {
namespace {

std::string storeKey(std::string_view domain) {
    return "http://" + std::string(domain);
}

}  // namespace

CookieStore& CookieStore::instance() {
    // A function-local static is constructed once, even when first called from several threads at
    // once.
    static CookieStore store;
    return store;
}

std::optional<std::string> CookieStore::read(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = cookies_.find(key);
    if (it == cookies_.end()) return std::nullopt;
    std::string text;
    for (const Cookie& cookie : it->second) {
        if (!text.empty()) text += "; ";
        text += cookie.name + "=" + cookie.value;
    }
    // The limit leaves room for the reader's zero: a 1023-byte text is returned, while a 1024-byte
    // text gives nothing.
    if (text.size() >= kReadLimit) return std::nullopt;
    return text;
}

void CookieStore::write(std::string_view key, std::string_view name, std::string_view value) {
    // The trimming and folding happen before the lock, so the lock is held only for the search and
    // the store.
    Cookie cookie{text::trimText(name), std::string(value)};
    std::string folded = text::lowerAscii(cookie.name);
    std::lock_guard lock(mutex_);
    // The first write for a key creates its empty list.
    std::vector<Cookie>& cookies = cookies_.try_emplace(std::string(key)).first->second;
    for (Cookie& existing : cookies) {
        if (text::lowerAscii(existing.name) == folded) {
            // Replacing in place keeps the cookie's position, which is why read() lists cookies in
            // the order of first write.
            existing = std::move(cookie);
            return;
        }
    }
    cookies.push_back(std::move(cookie));
}

std::string readCookieStore(std::string_view domain) {
    return CookieStore::instance().read(storeKey(domain)).value_or("");
}

void writeCookieStore(std::string_view domain, std::string_view cookieString) {
    std::string key = storeKey(domain);
    // Each entry takes the lock on its own, so another writer can slip in between the entries. The
    // value is everything after the first "=", so "a=b=c" stores "b=c".
    for (const std::string& entry : text::cutText(cookieString, ";")) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        CookieStore::instance().write(key, std::string_view(entry).substr(0, eq),
                                      std::string_view(entry).substr(eq + 1));
    }
}

}  // namespace vellora::search

/*
 * Recognises and issues the guest id cookie. guestIdFromCookies picks this server's id out of a
 * Cookie header, newGuestId makes a fresh one, and guestCookieValue wraps it for Set-Cookie. All
 * three agree on 32 lower-case hex digits.
 */
#include "web/guest_cookie.h"

#include "common/base/random_hex.h"

namespace vellora::web {
namespace {

constexpr size_t kIdLength = 32;

bool isGuestId(std::string_view text) {
    if (text.size() != kIdLength) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// Pairs are split on ';' and trimmed of spaces and tabs. The first pair named kGuestCookie with a
// well-formed value wins and malformed ones are passed over, so "vellora_guest=x;
// vellora_guest=<32 hex>" yields the second.
std::string guestIdFromCookies(std::string_view cookieHeader) {
    while (!cookieHeader.empty()) {
        size_t end = cookieHeader.find(';');
        std::string_view pair = trimmed(cookieHeader.substr(0, end));
        cookieHeader.remove_prefix(end == std::string_view::npos ? cookieHeader.size() : end + 1);
        size_t equals = pair.find('=');
        if (equals == std::string_view::npos || trimmed(pair.substr(0, equals)) != kGuestCookie) {
            continue;
        }
        std::string_view value = trimmed(pair.substr(equals + 1));
        if (isGuestId(value)) return std::string(value);
    }
    return {};
}

std::string newGuestId() {
    // Sixteen random bytes give the 32 digits that isGuestId accepts.
    return randomHex(kIdLength / 2);
}

std::string guestCookieValue(std::string_view id) {
    return std::string(kGuestCookie) + "=" + std::string(id) +
           "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Lax";
}

}  // namespace vellora::web

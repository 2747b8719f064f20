// Web guests are known by a random id that the server gives each browser in
// a cookie on its first visit, not by address: on a guest Wi-Fi many phones
// may share one address.
//
// Pure functions; thread-safe (newGuestId reads the kernel's random source).
#pragma once

#include <string>
#include <string_view>

namespace vellora::web {

inline constexpr std::string_view kGuestCookie = "vellora_guest";

// The guest id in a Cookie header, or empty when it holds none that this
// server could have given (32 lower-case hex digits).
std::string guestIdFromCookies(std::string_view cookieHeader);

// A new guest id: 128 random bits as hex.
std::string newGuestId();

// The Set-Cookie value that gives a browser `id` for a year.
std::string guestCookieValue(std::string_view id);

}  // namespace vellora::web

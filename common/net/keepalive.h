// TCP keepalive for the jukebox's long-lived connections: a peer whose
// machine vanished (unplugged, asleep, off the network) sends nothing, not
// even a close, so without probes its connection would hold a slot on the
// server for ever and a client would show a dead server as connected.
//
// Pure function over a socket descriptor; thread-safe.
#pragma once

#include <chrono>

namespace vellora::net {

// Probing starts after a minute of silence, then every 10 s; after 3
// unanswered probes the kernel ends the connection (about 90 s in all).
inline constexpr std::chrono::seconds kKeepaliveIdle{60};
inline constexpr std::chrono::seconds kKeepaliveInterval{10};
inline constexpr int kKeepaliveProbes = 3;

// Turns keepalive on for a connected TCP socket. Best effort: a socket the
// system refuses an option for still works, only without the probes.
void enableKeepalive(int socket) noexcept;

}  // namespace vellora::net

// HttpLimits: the bounds the library's HTTP side puts on what a client can
// make it hold. Anyone on the LAN can connect, so every connection, every
// wait and every buffer has a limit; none costs a thread.
//
// Plain values; copy them freely.
#pragma once

#include <chrono>
#include <cstddef>

namespace vellora::library {

struct HttpLimits {
    // An open connection (new, or kept alive after a reply) that sends no
    // byte of a request for this long is closed.
    std::chrono::milliseconds idleTimeout{10'000};
    // From a request's first byte until its head is complete: a client that
    // trickles header lines ("slowloris") is closed when it runs out.
    std::chrono::milliseconds headTimeout{10'000};
    // From the end of the head until the body is complete.
    std::chrono::milliseconds bodyTimeout{10'000};
    // A reply that makes no progress (the kernel takes none of the next
    // 64 KiB) for this long ends its connection: a player that stops reading
    // a song releases it.
    std::chrono::milliseconds sendStallTimeout{30'000};
    // The longest a request waits for the service to be ready (the first
    // index of the music folder) before it is told the service is not.
    std::chrono::milliseconds readyWait{30'000};

    // A request head larger than this gets 431; a body larger gets 413 (a
    // search form is a few hundred bytes).
    size_t maxHeadBytes = 16 * 1024;
    size_t maxBodyBytes = 64 * 1024;

    // Open connections at once; past it a new connection is closed at once.
    size_t maxConnections = 4096;
    // Open connections from one address (0: no limit). A listener's machine
    // needs a handful: a search at a time, the player's song and its seeks,
    // a browser's six per host; 32 leaves room for several of each, while it
    // takes 128 machines, not one, to fill maxConnections.
    size_t maxConnectionsPerAddress = 32;
};

}  // namespace vellora::library

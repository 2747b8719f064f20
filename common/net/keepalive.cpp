/*
 * Turns on keepalive and sets its idle time, interval and probe count with four setsockopt calls,
 * and ignores each one's result.
 */
#include "common/net/keepalive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vellora::net {

void enableKeepalive(int socket) noexcept {
    const int on = 1;
    // setsockopt takes these options as int values, so the seconds are narrowed: kKeepaliveIdle
    // gives 60.
    const int idle = static_cast<int>(kKeepaliveIdle.count());
    const int interval = static_cast<int>(kKeepaliveInterval.count());
    const int probes = kKeepaliveProbes;
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

}  // namespace vellora::net

// Small parts the load drivers share: sockets connected to 127.0.0.1 from
// many source addresses of 127.0.0.0/8 (a crowd of machines, as the server's
// per-address limit sees them), and the server's memory as the kernel
// counts it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace vellora::bench {

// The source address of peer `index`: 127.1.0.1, 127.1.0.2, ... (never
// 127.0.0.1), a distinct one for each of 16 million peers.
inline in_addr_t peerAddress(uint32_t index) {
    return htonl(0x7F010001u + index);
}

// A blocking TCP socket connected to 127.0.0.1:port from `source` (network
// order); `receiveBuffer` > 0 sets a small receive buffer first, for clients
// that do not read. -1 on failure.
inline int connectFrom(in_addr_t source, uint16_t port, int receiveBuffer = 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = source;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends all of `bytes`; false when the peer is gone or the send timed out.
inline bool sendAll(int fd, std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// A line of /proc/PID/status in KiB ("VmRSS:", "VmHWM:", "RssAnon:"), or -1.
inline long statusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == field) {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

}  // namespace vellora::bench

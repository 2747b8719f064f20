/*
 * Drives HTTP traffic at the library port over raw sockets and checks each reply against what it
 * expects. Each kind of traffic connects from its own band of loopback peer addresses. Replies are
 * parsed by hand: a head, then exactly Content-Length bytes of body. The loops share only the
 * `done` flag, which they read, and the atomic `LibraryFigures`, where they count successes and
 * failures. `findSongPath` gets a song's path out of a search reply, in the "/music/song/ID.wav"
 * form that the song loops request.
 */
#include "bench/library_traffic.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bench/loopback_peer.h"

namespace vellora::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Source addresses of each kind of traffic: peerAddress(base + n).
constexpr uint32_t kSearchPeers = 30000;
// Bases lie 1000 apart and each kind cycles through 200 of its addresses, so kinds never share a
// source; searches, for example, use peers 30000 to 30199.
constexpr uint32_t kRangePeers = 31000;
constexpr uint32_t kReaderPeers = 32000;
constexpr uint32_t kWriterPeers = 33000;
constexpr uint32_t kPeersPerKind = 200;

// `status` is read from the status line; `body` holds exactly Content-Length bytes, and any bytes
// past them are dropped.
struct Reply {
    int status = 0;
    std::string body;
};

// A socket to the library from peer `peer`, each read and write bounded to
// 15 s; -1 when the connection fails.
int openTo(uint16_t port, uint32_t peer, int receiveBuffer = 0) {
    int fd = connectFrom(peerAddress(peer), port, receiveBuffer);
    if (fd < 0) return -1;
    // With these options a stalled recv or send fails after 15 s instead of blocking, and
    // `readReply` then returns nothing.
    timeval bound{15, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    return fd;
}

// Reads one reply (head, then Content-Length bytes of body), `chunk` bytes
// at a time with `pause` after each read; nothing on a cut, a time-out, a
// malformed head, or when `done` is set first.
std::optional<Reply> readReply(int fd, const std::atomic<bool>& done, size_t chunk = 65536,
                               std::chrono::milliseconds pause = 0ms) {
    std::string bytes;
    std::vector<char> buffer(chunk);
    size_t headEnd = std::string::npos;
    size_t wanted = 0;
    for (;;) {
        if (headEnd == std::string::npos) {
            // Looks for the end of the head again after each read until it is found; with the head
            // ending at offset 100 and "Content-Length: 50", `wanted` is 100 + 4 + 50 = 154.
            headEnd = bytes.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::string head = bytes.substr(0, headEnd);
                size_t length = head.find("\r\nContent-Length: ");
                // Only an HTTP/1.1 status line with a Content-Length header spelled exactly this
                // way is accepted, so a reply without that header yields nothing.
                if (head.rfind("HTTP/1.1 ", 0) != 0 || length == std::string::npos) return {};
                // The offset 18 skips "\r\nContent-Length: ", and stoul stops at the "\r" after
                // the digits.
                wanted = headEnd + 4 + std::stoul(head.substr(length + 18));
            }
        }
        if (headEnd != std::string::npos && bytes.size() >= wanted) break;
        // `done` is checked only between reads, so a stop can still wait out a recv for up to the
        // 15 s bound.
        if (done) return {};
        ssize_t n = ::recv(fd, buffer.data(), chunk, 0);
        if (n <= 0) return {};
        bytes.append(buffer.data(), static_cast<size_t>(n));
        if (pause > 0ms) std::this_thread::sleep_for(pause);
    }
    // Bytes 9 to 11 are the three status digits after "HTTP/1.1 ".
    return Reply{std::stoi(bytes.substr(9, 3)), bytes.substr(headEnd + 4, wanted - headEnd - 4)};
}

// One request on a connection of its own.
std::optional<Reply> exchange(uint16_t port, uint32_t peer, const std::string& request,
                              const std::atomic<bool>& done) {
    int fd = openTo(port, peer);
    if (fd < 0) return {};
    // The reply is read only if the whole request went out; the socket is closed either way.
    std::optional<Reply> reply = sendAll(fd, request) ? readReply(fd, done) : std::nullopt;
    ::close(fd);
    return reply;
}

std::string searchRequest(const std::string& word) {
    // `word` goes into the form body as given, so callers must pass it already percent-encoded.
    std::string body = "input=" + word + "&filter=name&type=qq&page=1";
    return "POST /music/so/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string songRequest(const std::string& path, const std::string& range) {
    // An empty `range` sends no Range header at all, which is the plain-download case.
    return "GET " + path + " HTTP/1.1\r\nHost: a\r\n" +
           (range.empty() ? "" : "Range: " + range + "\r\n") + "\r\n";
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    // Searching again from `at + 1` counts overlapping matches, so "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Counts a failure and says the first of each kind.
void fail(std::atomic<int>& failures, const std::string& what) {
    // The post-increment prints only when this counter was still zero, so each of the four failure
    // counters prints at most once.
    if (failures++ == 0) std::fprintf(stderr, "soak: %s\n", what.c_str());
}

void pace(Clock::time_point& next, std::chrono::milliseconds period) {
    // The schedule is absolute: time spent on the exchange comes out of the wait, and a late
    // exchange is followed at once by the next request.
    next += period;
    std::this_thread::sleep_until(next);
}

}  // namespace

void searchLoop(const LibraryTarget& target, const std::atomic<bool>& done,
                LibraryFigures& figures) {
    const std::string request = searchRequest(target.searchWord);
    auto next = Clock::now();
    for (uint32_t n = 0; !done; ++n, pace(next, 50ms)) {
        auto start = Clock::now();
        std::optional<Reply> reply =
            exchange(target.port, kSearchPeers + n % kPeersPerKind, request, done);
        // Stopping comes before counting, so a reply cut short by `done` is never recorded as a
        // failure.
        if (done) break;
        ++figures.searches;
        long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // Raises the maximum without a lock: a failed compare_exchange_weak reloads `seen`, and
        // the loop ends once `ms` is no longer above it.
        for (long seen = figures.slowestSearchMs; ms > seen;) {
            if (figures.slowestSearchMs.compare_exchange_weak(seen, ms)) break;
        }
        if (!reply || reply->status != 200 ||
            count(reply->body, "\"url\":") != target.firstPageSongs) {
            fail(figures.searchFailures, "a search was not answered with a full page (status " +
                                             std::to_string(reply ? reply->status : 0) + ")");
        }
    }
}

void rangeLoop(const LibraryTarget& target, const std::atomic<bool>& done,
               LibraryFigures& figures) {
    const std::string& song = target.songBytes;
    const size_t size = song.size();
    struct Case {
        std::string range;
        int status;
        std::string body;  // not checked for 416
    };
    // Expected replies for each Range: "bytes=-1" is the last byte, a start at or past the size is
    // 416, and anything HTTP says to ignore gets 200 with the whole song.
    const std::vector<Case> cases = {
        {"bytes=0-0", 206, song.substr(0, 1)},
        {"bytes=-1", 206, song.substr(size - 1)},
        {"bytes=5-", 206, song.substr(5)},
        {"bytes=100-199", 206, song.substr(100, 100)},
        {"bytes=" + std::to_string(size + 100) + "-", 416, {}},
        {"bytes=" + std::to_string(size) + "-" + std::to_string(size + 5), 416, {}},
        // Several ranges, or a header to ignore: the whole song.
        {"bytes=0-1,5-6", 200, song},
        {"bytes=9-3", 200, song},
        {"bytes=99999999999999999999999-", 200, song},
        {"garbage", 200, song},
        {"bytes=", 200, song},
        {"", 200, song},
    };
    auto next = Clock::now();
    for (uint32_t n = 0; !done; ++n, pace(next, 100ms)) {
        // The 12 cases are sent in turn, 100 ms apart, so each recurs about every 1.2 s.
        const Case& c = cases[n % cases.size()];
        std::optional<Reply> reply = exchange(target.port, kRangePeers + n % kPeersPerKind,
                                              songRequest(target.songPath, c.range), done);
        if (done) break;
        ++figures.ranges;
        if (!reply || reply->status != c.status || (c.status != 416 && reply->body != c.body)) {
            fail(figures.rangeFailures, "Range \"" + c.range + "\" got status " +
                                            std::to_string(reply ? reply->status : 0) +
                                            " or the wrong bytes");
        }
    }
}

void slowReaderLoop(const LibraryTarget& target, uint32_t reader, const std::atomic<bool>& done,
                    LibraryFigures& figures) {
    for (uint32_t n = 0; !done; ++n) {
        // A 4096-byte receive buffer keeps the server's writes blocked while the reader drains it
        // slowly.
        int fd = openTo(target.port, kReaderPeers + reader, 4096);
        // About 8 KB/s: 1 KiB each 125 ms.
        std::optional<Reply> reply = fd >= 0 && sendAll(fd, songRequest(target.songPath, ""))
                                         ? readReply(fd, done, 1024, 125ms)
                                         : std::nullopt;
        if (fd >= 0) ::close(fd);
        if (done) break;
        if (reply && reply->status == 200 && reply->body == target.songBytes) {
            ++figures.slowReads;
        } else {
            fail(figures.slowReadFailures, "a slow reader did not get the song whole");
            // The pause after a failure stops a refused or broken connection from turning into a
            // tight retry loop.
            std::this_thread::sleep_for(1s);
        }
    }
}

void slowWriterLoop(const LibraryTarget& target, uint32_t writer, const std::atomic<bool>& done,
                    LibraryFigures& figures) {
    const std::string request = songRequest(target.songPath, "bytes=0-0");
    for (uint32_t n = 0; !done; ++n) {
        int fd = openTo(target.port, kWriterPeers + writer);
        bool sent = fd >= 0;
        // One byte per send, then 80 ms, so the head takes its length times 80 ms; the trickle
        // stops early when `done` is set.
        for (size_t at = 0; sent && at < request.size() && !done; ++at) {
            sent = sendAll(fd, request.substr(at, 1));
            std::this_thread::sleep_for(80ms);
        }
        std::optional<Reply> reply = sent ? readReply(fd, done) : std::nullopt;
        if (fd >= 0) ::close(fd);
        if (done) break;
        if (reply && reply->status == 206 && reply->body == target.songBytes.substr(0, 1)) {
            ++figures.slowWrites;
        } else {
            fail(figures.slowWriteFailures, "a trickled request head was not answered");
            std::this_thread::sleep_for(1s);
        }
    }
}

std::string findSongPath(uint16_t port, const std::string& title) {
    // The flag is never set, so this lookup is never cut short.
    std::atomic<bool> never{false};
    std::optional<Reply> reply = exchange(port, kSearchPeers, searchRequest(title), never);
    if (!reply || reply->status != 200) return {};
    // "title":"<title>","author":...,"url":"http:\/\/HOST:PORT\/music\/song\/ID.wav"
    size_t at = reply->body.find("\"title\":\"" + title + "\"");
    // Takes the first "url" field after the matching title, which is that song's own entry.
    at = at == std::string::npos ? at : reply->body.find("\"url\":\"", at);
    if (at == std::string::npos) return {};
    std::string url = reply->body.substr(at + 7, reply->body.find('"', at + 7) - at - 7);
    std::string path;
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '\\') path += url[i];
    }
    size_t start = path.find("/music/");
    // Keeps the path from "/music/" on, dropping scheme, host and port.
    return start == std::string::npos ? std::string() : path.substr(start);
}

}  // namespace vellora::bench

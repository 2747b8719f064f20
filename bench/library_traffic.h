// The music library's side of the soak: HTTP traffic against the server's
// library port while the TCP load runs, each kind from addresses of its own
// in 127.0.0.0/8:
//   - searches, a new connection each, 20 a second; each must come back
//     whole with a full first page;
//   - song downloads with odd Range headers (one byte, the last byte, an
//     open end, out of range, several ranges, garbage, a number too large),
//     each reply checked against the song's bytes: 206 with exactly the
//     part asked, 416, or the whole song as HTTP says for a header to ignore;
//   - slow readers: a song read whole at about 8 KB/s through a small
//     receive buffer, checked byte for byte;
//   - slow writers: a request head trickled a byte every 80 ms (some 6 s in
//     all), well within the service's 10 s for a head, which must then be answered.
// Every socket waits at most 15 s for any one read or write.
//
// Thread-safe: each loop runs on a thread of its own and touches only its
// sockets and the atomic figures.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vellora::bench {

struct LibraryFigures {
    std::atomic<int> searches{0};
    std::atomic<int> searchFailures{0};
    std::atomic<long> slowestSearchMs{0};
    std::atomic<int> ranges{0};
    std::atomic<int> rangeFailures{0};
    std::atomic<int> slowReads{0};  // songs read whole
    std::atomic<int> slowReadFailures{0};
    std::atomic<int> slowWrites{0};  // trickled heads answered
    std::atomic<int> slowWriteFailures{0};

    int failures() const {
        return searchFailures + rangeFailures + slowReadFailures + slowWriteFailures;
    }
};

// What the traffic asks for: the library's port, a search word and how many
// songs its first page holds, and one song's path ("/music/song/ID.wav")
// with its bytes as written.
struct LibraryTarget {
    uint16_t port = 0;
    std::string searchWord;
    int firstPageSongs = 0;
    std::string songPath;
    std::string songBytes;
};

// Each runs until `done`, then returns; a failure is counted and its first
// line is printed to stderr.
void searchLoop(const LibraryTarget& target, const std::atomic<bool>& done,
                LibraryFigures& figures);
void rangeLoop(const LibraryTarget& target, const std::atomic<bool>& done, LibraryFigures& figures);
void slowReaderLoop(const LibraryTarget& target, uint32_t reader, const std::atomic<bool>& done,
                    LibraryFigures& figures);
void slowWriterLoop(const LibraryTarget& target, uint32_t writer, const std::atomic<bool>& done,
                    LibraryFigures& figures);

// The path of the first song whose title is `title` in the library's search
// reply for `title`, or empty.
std::string findSongPath(uint16_t port, const std::string& title);

}  // namespace vellora::bench

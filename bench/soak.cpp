// Soak and fault test of the transport: a headless vellora-server with
// silent output, for SECONDS, under all of these at once:
//   - 1,000 listening clients, each from an address of its own, reading
//     whatever the server announces;
//   - 4 requesters sending "点歌" at a steady rate (REQUESTS-PER-SECOND in
//     all, default 20), each request titled "soak-N" once, for an address
//     that fails at once, so that the queue keeps moving;
//   - one client that never reads;
//   - troublemakers, 50 a second, from a rotating set of addresses: random
//     bytes, frames of random bytes, frames announcing more than the limit,
//     half frames left hanging, and connections dropped at once or reset;
//   - on the music library's HTTP port (a folder of 13 short songs):
//     searches, song downloads with odd Range headers, slow readers and
//     slow writers (bench/library_traffic.h says which and how each is
//     checked).
// Checks, and exits non-zero when one fails: every request sent is queued
// exactly once and nothing else is queued; no listener or requester is
// dropped; every search, download and slow exchange is answered as it
// should be throughout; the server's memory levels off (its growth over the
// last two thirds of the run stays under 16 MiB); SIGTERM ends it cleanly
// within 10 s. Prints the figures: requests, garbage sent, connections
// dropped, the library's traffic, RSS at start, middle and end.
//
// usage: soak PATH-TO-vellora-server SECONDS [REQUESTS-PER-SECOND]
//   Traffic goes to 127.0.0.0/8 only; every wait is bounded.
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/library_traffic.h"
#include "bench/loopback_peer.h"
#include "common/messaging/frame_codec.h"
#include "common/messaging/message_packet.h"
#include "common/text/system_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_audio.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vellora::bench::connectFrom;
using vellora::bench::peerAddress;
using vellora::bench::sendAll;

namespace {

constexpr int kListeners = 1000;
constexpr uint32_t kRequesters = 4;
constexpr int kTroublesPerSecond = 50;
constexpr long kLevelOffKiB = 16 * 1024;
constexpr uint32_t kSlowReaders = 4;
constexpr uint32_t kSlowWriters = 2;

std::string frame(std::string_view payload) {
    std::string out;
    vellora::messaging::appendFrame(out, payload);
    return out;
}

std::string requestFrame(int n) {
    vellora::messaging::MessagePacket p;
    p.append(vellora::text::systemTexts().songRequest);
    p.append("soak-" + std::to_string(n));
    p.append("http://127.0.0.1:9/soak-" + std::to_string(n) + ".wav");
    return frame(p.pack());
}

// Reads what is there without waiting; false when the server closed.
bool drain(int fd) {
    char buffer[4096];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// What the server's log says was queued.
class QueuedTitles {
  public:
    void read(vellora::testing::ChildProcess& server, const std::atomic<bool>& done) {
        while (!done) {
            auto line = server.readLine(200ms);
            if (!line || line->rfind("queued\t", 0) != 0) continue;
            // queued <#> <requester> <title> <address>
            size_t title = line->find('\t', line->find('\t', 7) + 1) + 1;
            std::lock_guard lock(mutex_);
            ++counts_[line->substr(title, line->find('\t', title) - title)];
        }
    }
    std::map<std::string, int> counts() {
        std::lock_guard lock(mutex_);
        return counts_;
    }

  private:
    std::mutex mutex_;  // guards counts_
    std::map<std::string, int> counts_;
};

struct Figures {
    std::atomic<int> sent{0};
    std::atomic<int> requesterDrops{0};
    std::atomic<int> garbage{0};
    std::atomic<int> oversize{0};
    std::atomic<int> halfFrames{0};
    std::atomic<int> abrupt{0};
};

// One trouble from a rotating address: returns a socket to keep for a while
// (a half frame left hanging), or -1.
int makeTrouble(uint16_t port, int n, std::mt19937& random, Figures& figures) {
    int fd = connectFrom(peerAddress(20000 + uint32_t(n) % 4000), port);
    if (fd < 0) return -1;
    std::string bytes(1 + random() % 4096, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    switch (n % 5) {
        case 0:  // random bytes
            sendAll(fd, bytes);
            ++figures.garbage;
            break;
        case 1:  // a well-formed frame of random bytes
            sendAll(fd, frame(bytes));
            ++figures.garbage;
            break;
        case 2: {  // a frame announcing more than the limit
            std::string header(4, '\0');
            auto length =
                static_cast<uint32_t>(vellora::messaging::kMaxFrameLength + 1 + random() % 1000);
            for (size_t i = 0; i < 4; ++i) header[i] = static_cast<char>(length >> (8 * i));
            sendAll(fd, header + bytes);
            ++figures.oversize;
            break;
        }
        case 3:  // half a frame, then nothing: kept open for a while
            sendAll(fd, frame(bytes + bytes).substr(0, bytes.size()));
            ++figures.halfFrames;
            return fd;
        default: {  // dropped at once with a reset
            linger reset{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ++figures.abrupt;
            break;
        }
    }
    ::close(fd);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: soak PATH-TO-vellora-server SECONDS [REQUESTS-PER-SECOND]\n");
        return 2;
    }
    // A thousand clients need more descriptors than the usual soft limit.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < kListeners + 200) {
        std::fprintf(stderr, "soak: needs %d descriptors, the hard limit is %llu\n",
                     kListeners + 200, static_cast<unsigned long long>(files.rlim_cur));
        return 1;
    }
    const auto duration = std::chrono::seconds(std::max(5, std::atoi(argv[2])));
    const int rate = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
    // Twelve songs that a search for "Tune" finds (a full first page of
    // ten), and "Lento", the one that is downloaded.
    vellora::testing::TempFolder music;
    for (int i = 1; i <= 12; ++i) {
        music.write("Soak Band - Tune " + std::to_string(i) + ".wav",
                    vellora::testing::makeWav(1.0 + 0.25 * i));
    }
    vellora::bench::LibraryTarget library{0, "Tune", 10, {}, vellora::testing::makeWav(4.0)};
    music.write("Soak Band - Lento.wav", library.songBytes);

    vellora::testing::ChildProcess server(
        argv[1], {"--headless", "--port", "0", "--audio", "null", "--max-connections", "2000",
                  "--library", music.path().string(), "--library-port", "0"});
    uint16_t port = 0;
    for (bool indexed = false; !port || !library.port || !indexed;) {
        auto line = server.readLine(15s);
        if (!line) {
            std::fprintf(stderr, "soak: the server did not start\n");
            return 1;
        }
        auto number = [&] {
            return static_cast<uint16_t>(std::stoi(line->substr(line->find('\t') + 1)));
        };
        if (line->rfind("listening\t", 0) == 0) port = number();
        if (line->rfind("library\t", 0) == 0) library.port = number();
        indexed = indexed || line->rfind("indexed\t", 0) == 0;
    }
    library.songPath = vellora::bench::findSongPath(library.port, "Lento");
    if (library.songPath.empty()) {
        std::fprintf(stderr, "soak: the library does not find its song\n");
        return 1;
    }
    std::atomic<bool> done{false};         // the clients stop
    std::atomic<bool> doneReading{false};  // the log's reader stops
    QueuedTitles queued;
    std::thread logReader([&] { queued.read(server, doneReading); });

    std::vector<int> listeners;
    for (int i = 0; i < kListeners; ++i) {
        int fd = connectFrom(peerAddress(100 + uint32_t(i)), port);
        if (fd >= 0) listeners.push_back(fd);
    }
    int silent = connectFrom(peerAddress(50), port, 4096);
    long rssStart = vellora::bench::statusKiB(server.pid(), "VmRSS:");
    Figures figures;
    std::atomic<int> listenersDropped{0};

    std::thread listening_([&] {
        std::vector<bool> dropped(listeners.size());
        while (!done) {
            for (size_t i = 0; i < listeners.size(); ++i) {
                if (!dropped[i] && !drain(listeners[i])) {
                    dropped[i] = true;
                    ++listenersDropped;
                }
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    std::thread requesting([&] {
        std::vector<int> fds;
        for (uint32_t i = 0; i < kRequesters; ++i) {
            fds.push_back(connectFrom(peerAddress(10 + i), port));
        }
        const auto period = std::chrono::microseconds(1000000 / rate);
        auto next = Clock::now();
        for (int n = 0; !done; ++n) {
            const auto which = static_cast<uint32_t>(n) % kRequesters;
            int& fd = fds[which];
            if (fd < 0 || !sendAll(fd, requestFrame(n))) {
                ++figures.requesterDrops;
                if (fd >= 0) ::close(fd);
                fd = connectFrom(peerAddress(10 + which), port);
                if (fd < 0 || !sendAll(fd, requestFrame(n))) continue;
            }
            ++figures.sent;
            drain(fd);
            next += period;
            std::this_thread::sleep_until(next);
        }
        for (int fd : fds) ::close(fd);
    });
    std::thread troubling([&] {
        std::mt19937 random(12345);
        std::vector<int> hanging;
        auto next = Clock::now();
        for (int n = 0; !done; ++n) {
            if (int fd = makeTrouble(port, n, random, figures); fd >= 0) hanging.push_back(fd);
            // Half frames hang for about two seconds, then their senders go.
            if (hanging.size() > 2 * kTroublesPerSecond / 5) {
                ::close(hanging.front());
                hanging.erase(hanging.begin());
            }
            next += std::chrono::microseconds(1000000 / kTroublesPerSecond);
            std::this_thread::sleep_until(next);
        }
        for (int fd : hanging) ::close(fd);
    });

    vellora::bench::LibraryFigures libraryFigures;
    std::array<std::thread, 2 + kSlowReaders + kSlowWriters> libraryTraffic;
    libraryTraffic[0] =
        std::thread([&] { vellora::bench::searchLoop(library, done, libraryFigures); });
    libraryTraffic[1] =
        std::thread([&] { vellora::bench::rangeLoop(library, done, libraryFigures); });
    for (uint32_t i = 0; i < kSlowReaders; ++i) {
        libraryTraffic[2 + i] = std::thread(
            [&, i] { vellora::bench::slowReaderLoop(library, i, done, libraryFigures); });
    }
    for (uint32_t i = 0; i < kSlowWriters; ++i) {
        libraryTraffic[2 + kSlowReaders + i] = std::thread(
            [&, i] { vellora::bench::slowWriterLoop(library, i, done, libraryFigures); });
    }

    std::this_thread::sleep_for(duration / 3);
    long rssThird = vellora::bench::statusKiB(server.pid(), "VmRSS:");
    std::this_thread::sleep_for(duration / 6);
    long rssMiddle = vellora::bench::statusKiB(server.pid(), "VmRSS:");
    std::this_thread::sleep_for(duration / 2);
    long rssEnd = vellora::bench::statusKiB(server.pid(), "VmRSS:");

    done = true;
    requesting.join();
    troubling.join();
    listening_.join();
    for (std::thread& traffic : libraryTraffic) traffic.join();
    // Everything sent is queued within a few seconds of the end.
    const int sent = figures.sent;
    for (auto until = Clock::now() + 10s; Clock::now() < until;) {
        if (static_cast<int>(queued.counts().size()) >= sent) break;
        std::this_thread::sleep_for(100ms);
    }
    doneReading = true;
    logReader.join();

    std::map<std::string, int> counts = queued.counts();
    int missing = 0, doubled = 0, strangers = 0;
    for (int n = 0; n < sent; ++n) {
        auto it = counts.find("soak-" + std::to_string(n));
        if (it == counts.end()) {
            ++missing;
        } else if (it->second != 1) {
            ++doubled;
        }
    }
    for (auto& [title, count] : counts) strangers += title.rfind("soak-", 0) != 0;
    for (int fd : listeners) ::close(fd);
    if (silent >= 0) ::close(silent);
    int status = server.stop(SIGTERM, 10s);

    std::printf(
        "| seconds | requests sent | queued once | missing | doubled | other rows | "
        "random bytes and frames | oversize | half frames | resets | listeners dropped | "
        "requesters "
        "dropped | RSS start / middle / end MiB | exit on SIGTERM |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::printf(
        "| %lld | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d | %.1f / %.1f / %.1f | "
        "%d |\n",
        static_cast<long long>(duration.count()), sent, sent - missing - doubled, missing, doubled,
        strangers, figures.garbage.load(), figures.oversize.load(), figures.halfFrames.load(),
        figures.abrupt.load(), listenersDropped.load(), figures.requesterDrops.load(),
        double(rssStart) / 1024, double(rssMiddle) / 1024, double(rssEnd) / 1024, status);
    std::printf(
        "\n| searches | slowest search ms | Range downloads | slow reads whole | trickled heads "
        "answered | library failures |\n|---|---|---|---|---|---|\n| %d | %ld | %d | %d | %d | "
        "%d |\n",
        libraryFigures.searches.load(), libraryFigures.slowestSearchMs.load(),
        libraryFigures.ranges.load(), libraryFigures.slowReads.load(),
        libraryFigures.slowWrites.load(), libraryFigures.failures());
    bool libraryOk = libraryFigures.failures() == 0 && libraryFigures.searches > 0 &&
                     libraryFigures.ranges > 0 && libraryFigures.slowReads > 0 &&
                     libraryFigures.slowWrites > 0;
    bool ok = libraryOk && rssStart > 0 && rssThird > 0 && rssEnd > 0 && missing == 0 &&
              doubled == 0 && strangers == 0 && listenersDropped == 0 &&
              figures.requesterDrops == 0 && rssEnd - rssThird < kLevelOffKiB && status == 0 &&
              listeners.size() == kListeners;
    if (!ok) std::fprintf(stderr, "soak: FAILED (see the figures above)\n");
    return ok ? 0 : 1;
}

// Load driver for the transport against an unfriendly network: a headless
// vellora-server is started, then one scenario is played against it.
//
// usage: transport_flood PATH-TO-vellora-server SCENARIO [COUNT [SERVER-ARGUMENT ...]]
//   crowd          COUNT idle sockets (default 1100) from one address, then a
//                  listener from another address requests a song: is it heard?
//   silent-readers COUNT requests (default 300) with 1 MB titles played through
//                  while 1,000 clients never read: the server's peak memory
//   half-frames    COUNT connections (default 1000) each send most of a 1 MiB
//                  frame and then nothing: the server's memory and how many of
//                  them it still holds after 5 s and after 35 s
// Arguments after COUNT go to the server (silent-readers with more than 64
// requests needs --max-queue-bytes above the default 64 MiB, for all of them
// to be queued). Traffic goes to 127.0.0.0/8 only; every wait is bounded.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_peer.h"
#include "common/messaging/frame_codec.h"
#include "common/messaging/message_packet.h"
#include "common/text/system_texts.h"
#include "tests/support/child_process.h"

using namespace std::chrono_literals;
using vellora::bench::connectFrom;
using vellora::bench::peerAddress;
using vellora::bench::sendAll;
using vellora::bench::statusKiB;
using vellora::testing::ChildProcess;

namespace {

struct Server {
    Server(const std::string& binary, std::vector<std::string> extra)
        : process(binary, arguments(std::move(extra))) {
        auto listening = process.waitForLine("listening\t", 10s);
        if (!listening) throw std::runtime_error("the server did not start");
        port = static_cast<uint16_t>(std::stoi(listening->substr(listening->find('\t') + 1)));
        std::this_thread::sleep_for(500ms);
    }
    ~Server() { process.stop(SIGTERM, 10s); }
    static std::vector<std::string> arguments(std::vector<std::string> extra) {
        std::vector<std::string> args{"--headless", "--library-port", "0",   "--port",
                                      "0",          "--audio",        "null"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    long kib(const char* field) { return statusKiB(process.pid(), field); }

    ChildProcess process;
    uint16_t port = 0;
};

std::string requestFrame(const std::string& title, const std::string& address) {
    vellora::messaging::MessagePacket p;
    p.append(vellora::text::systemTexts().songRequest);
    p.append(title);
    p.append(address);
    std::string frame;
    vellora::messaging::appendFrame(frame, p.pack());
    return frame;
}

// How many of `fds` the server has not closed (a peek finds no end of file).
size_t stillOpen(const std::vector<int>& fds) {
    size_t open = 0;
    for (int fd : fds) {
        char byte;
        ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        open += n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return open;
}

void closeAll(std::vector<int>& fds) {
    for (int fd : fds) ::close(fd);
    fds.clear();
}

void crowd(const std::vector<std::string>& extra, const std::string& binary, int count) {
    Server server(binary, extra);
    std::vector<int> idle;
    for (int i = 0; i < count; ++i) {
        int fd = connectFrom(htonl(INADDR_LOOPBACK), server.port);
        if (fd >= 0) idle.push_back(fd);
    }
    std::this_thread::sleep_for(1s);
    size_t held = stillOpen(idle);
    int listener = connectFrom(peerAddress(0), server.port);
    bool sent = listener >= 0 && sendAll(listener, requestFrame("a real request", "http://x/1"));
    auto queued = server.process.waitForLine("queued\t", 5s);
    std::printf(
        "| crowd | %d idle from 127.0.0.1 | %zu held open by the server | listener's "
        "request %s |\n",
        count, held, sent && queued ? "queued" : "LOST");
    if (listener >= 0) ::close(listener);
    closeAll(idle);
}

void silentReaders(const std::vector<std::string>& extra, const std::string& binary, int requests) {
    Server server(binary, extra);
    long baseline = server.kib("VmRSS:");
    std::vector<int> readers;
    for (uint32_t i = 0; i < 1000; ++i) {
        int fd = connectFrom(peerAddress(i), server.port, 4096);
        if (fd >= 0) readers.push_back(fd);
    }
    int requester = connectFrom(peerAddress(5000), server.port);
    const size_t titleBytes = 1'000'000;
    size_t queueText = 0;
    auto begin = std::chrono::steady_clock::now();
    // The log is read all along, as a terminal would: a server whose log
    // nobody reads is another test.
    std::atomic<int> started = 0;
    std::thread logReader([&] {
        auto deadline = begin + std::chrono::seconds(requests * 3 + 60);
        while (started < requests && std::chrono::steady_clock::now() < deadline) {
            auto line = server.process.readLine(30s);
            if (!line) break;
            if (line->rfind("started\t", 0) == 0) ++started;
        }
    });
    for (int k = 0; k < requests; ++k) {
        std::string title = std::to_string(k) + "-" + std::string(titleBytes, 't');
        // A refused address fails at once, so a song starts every tick.
        std::string address = "http://127.0.0.1:1/" + std::to_string(k) + ".wav";
        queueText += title.size() + address.size();
        if (!sendAll(requester, requestFrame(title, address))) break;
    }
    logReader.join();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    long peak = server.kib("VmHWM:");
    std::printf(
        "| silent-readers | %zu readers | %d of %d songs started in %.0f s | baseline %ld "
        "KiB | peak %ld KiB | peak - baseline - queue text = %.1f MiB |\n",
        readers.size(), started.load(), requests, seconds, baseline, peak,
        (double(peak - baseline) * 1024.0 - double(queueText)) / 1048576.0);
    ::close(requester);
    closeAll(readers);
}

void halfFrames(const std::vector<std::string>& extra, const std::string& binary, int count) {
    Server server(binary, extra);
    long baseline = server.kib("VmRSS:");
    std::string most;
    vellora::messaging::appendFrame(most, std::string(vellora::messaging::kMaxFrameLength, 'h'));
    most.resize(most.size() - 1000);  // all but the last thousand bytes
    std::vector<int> senders;
    for (uint32_t i = 0; i < uint32_t(count); ++i) {
        int fd = connectFrom(peerAddress(i), server.port);
        if (fd < 0) continue;
        senders.push_back(fd);
        timeval wait{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        sendAll(fd, most);  // may stop short once the server has closed it
    }
    std::this_thread::sleep_for(5s);
    long after5 = server.kib("VmRSS:");
    size_t open5 = stillOpen(senders);
    std::this_thread::sleep_for(30s);
    long after35 = server.kib("VmRSS:");
    size_t open35 = stillOpen(senders);
    std::printf(
        "| half-frames | %zu senders | after 5 s: +%.0f MiB, %zu still open | after 35 s: "
        "+%.0f MiB, %zu still open |\n",
        senders.size(), double(after5 - baseline) / 1024.0, open5,
        double(after35 - baseline) / 1024.0, open35);
    closeAll(senders);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s PATH-TO-vellora-server crowd|silent-readers|half-frames [COUNT]\n",
                     argv[0]);
        return 2;
    }
    rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    std::string binary = argv[1], scenario = argv[2];
    int count = argc > 3 ? std::stoi(argv[3]) : 0;
    std::vector<std::string> extra(argv + std::min(argc, 4), argv + argc);
    if (scenario == "crowd") {
        crowd(extra, binary, count ? count : 1100);
    } else if (scenario == "silent-readers") {
        silentReaders(extra, binary, count ? count : 300);
    } else if (scenario == "half-frames") {
        halfFrames(extra, binary, count ? count : 1000);
    } else {
        std::fprintf(stderr, "unknown scenario '%s'\n", scenario.c_str());
        return 2;
    }
    return 0;
}

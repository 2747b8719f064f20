// Load driver for the status broadcast: N clients connect to a headless
// vellora-server; songs are requested and played (silent audio output); for
// each song, every client's delay from the song's start (the server's
// "started" line) until it has received "当前播放" is recorded, and per song
// the spread from the first client's arrival to the last. Also reports the
// server's resident memory per idle client.
//
// usage: broadcast_load PATH-TO-vellora-server [N ...]   (default 100 1000 10000)
//   Traffic goes to 127.0.0.1 only; every wait is bounded.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_peer.h"
#include "common/messaging/erpc_client.h"
#include "common/messaging/frame_codec.h"
#include "common/messaging/message_packet.h"
#include "common/text/system_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/media_server.h"
#include "tests/support/test_audio.h"

namespace asio = boost::asio;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vellora::messaging::MessagePacket;

namespace {

constexpr int kSongs = 3;

long rssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// One listening client: records when it got the announcement of each song.
struct Listener {
    explicit Listener(asio::io_context& io) : socket(io) {}
    void read() {
        socket.async_read_some(asio::buffer(buffer),
                               [this](boost::system::error_code ec, size_t n) {
                                   if (ec) {
                                       closed = true;
                                       return;
                                   }
                                   decoder.feed({buffer, n}, [this](std::string_view payload) {
                                       MessagePacket p;
                                       p.unpack(payload);
                                       if (p.field(1) != vellora::text::systemTexts().nowPlaying)
                                           return;
                                       int song = std::stoi(p.field(2).substr(5));  // "song-<k>"
                                       if (song >= 0 && song < kSongs)
                                           received[size_t(song)] = Clock::now();
                                   });
                                   read();
                               });
    }
    asio::ip::tcp::socket socket;
    char buffer[512];
    vellora::messaging::FrameDecoder decoder;
    Clock::time_point received[kSongs]{};
    bool closed = false;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

void run(const std::string& serverBinary, int clients, const vellora::testing::MediaServer& media) {
    vellora::testing::ChildProcess server(
        serverBinary, {"--headless", "--library-port", "0", "--port", "0", "--audio", "null",
                       "--max-connections", "20000"});
    auto listening = server.waitForLine("listening\t", 10s);
    if (!listening) throw std::runtime_error("the server did not start");
    auto port = static_cast<uint16_t>(std::stoi(listening->substr(listening->find('\t') + 1)));
    std::this_thread::sleep_for(500ms);
    long baseline = rssKiB(server.pid());

    asio::io_context io;
    std::vector<std::unique_ptr<Listener>> listeners;
    for (int i = 0; i < clients; ++i) {
        listeners.push_back(std::make_unique<Listener>(io));
        // Each listener from an address of its own, as from a crowd of
        // machines: the server limits connections per address.
        auto& socket = listeners.back()->socket;
        socket.open(asio::ip::tcp::v4());
        socket.bind({asio::ip::address_v4(ntohl(vellora::bench::peerAddress(uint32_t(i)))), 0});
        socket.connect({asio::ip::address_v4::loopback(), port});
        listeners.back()->read();
    }
    std::thread ioThread([&] { io.run_for(120s); });
    std::this_thread::sleep_for(2s);  // all accepted and idle
    long loaded = rssKiB(server.pid());

    // The songs' starts, as the server announces them on its log.
    Clock::time_point started[kSongs]{};
    std::thread logReader([&] {
        for (int seen = 0; seen < kSongs;) {
            auto line = server.readLine(60s);
            if (!line) return;
            auto now = Clock::now();
            if (line->rfind("started\tsong-", 0) == 0) {
                started[std::stoi(line->substr(13))] = now;
                ++seen;
            }
        }
    });
    vellora::messaging::ERPCClient requester;
    if (!requester.connect(port, "127.0.0.1", [](const vellora::messaging::ClientEvent&) {})) {
        std::fprintf(stderr, "cannot connect the requester: %s\n", requester.errorText().c_str());
        std::exit(1);
    }
    for (int k = 0; k < kSongs; ++k) {
        MessagePacket p;
        p.append(vellora::text::systemTexts().songRequest);
        p.append("song-" + std::to_string(k));
        p.append(media.url("/song.wav"));
        requester.send(p.pack());
    }
    logReader.join();
    std::this_thread::sleep_for(1s);  // the last announcement reaches everyone
    io.stop();
    ioThread.join();

    std::vector<double> delays;
    // Per song: the first client's delay, and the spread from the first
    // arrival to the last, which leaves out how the start line travelled.
    std::vector<double> firsts, spreads;
    int missing = 0, closed = 0;
    for (int k = 0; k < kSongs; ++k) {
        std::vector<double> song;
        for (const auto& l : listeners) {
            if (l->received[k] == Clock::time_point{}) {
                ++missing;
                continue;
            }
            song.push_back(
                std::chrono::duration<double, std::milli>(l->received[k] - started[k]).count());
        }
        if (song.empty()) continue;
        auto [first, last] = std::minmax_element(song.begin(), song.end());
        firsts.push_back(*first);
        spreads.push_back(*last - *first);
        delays.insert(delays.end(), song.begin(), song.end());
    }
    for (const auto& l : listeners) closed += l->closed;
    std::printf("| %d | %zu | %.2f | %.2f | %.2f | %.2f | %.2f | %d | %d | %ld | %.0f |\n", clients,
                delays.size(), percentile(delays, 0.5), percentile(delays, 0.99),
                percentile(delays, 1.0), percentile(firsts, 0.5), percentile(spreads, 0.5), missing,
                closed, loaded, double(loaded - baseline) * 1024.0 / clients);
    std::fflush(stdout);
    server.stop(SIGTERM, 10s);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-vellora-server [N ...]\n", argv[0]);
        return 2;
    }
    rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::stoi(argv[i]));
    if (counts.empty()) counts = {100, 1000, 10000};
    vellora::testing::MediaServer media({{"/song.wav", vellora::testing::makeWav(2.0)}});
    std::printf(
        "| clients | deliveries | p50 ms | p99 ms | max ms | first ms | spread ms | missed | "
        "disconnected | server RSS KiB | bytes per client |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (int n : counts) run(argv[1], n, media);
    return 0;
}

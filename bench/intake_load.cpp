// Load driver for request intake: C connections send framed song requests to
// a server process; every request's latency runs from its send until the
// server prints the line that says it was taken in. Also measures the
// server's CPU time per request.
//
// Two servers take turns in one run, on the same machine:
//   vellora-server --headless      (transport, intake, request queue, event log)
//   intake_load --sink             (a bare asio framed sink: one thread reads
//                                   frames, unpacks each and prints a line)
//
// usage: intake_load PATH-TO-vellora-server [REQUESTS-PER-CONNECTION-COUNT]
//   Traffic goes to 127.0.0.1 only; the run is bounded in count and time.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_peer.h"
#include "common/messaging/frame_codec.h"
#include "common/messaging/message_packet.h"
#include "common/text/system_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/media_server.h"
#include "tests/support/test_audio.h"

namespace asio = boost::asio;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vellora::messaging::FrameDecoder;
using vellora::messaging::MessagePacket;

namespace {

// Each sender blocks once this many of its requests have no matching "queued" line yet; the reader
// thread frees one slot per line it matches to that connection.
constexpr int kWindow = 8;  // requests each connection keeps in flight

// --- the bare sink -------------------------------------------------------

struct SinkConnection : std::enable_shared_from_this<SinkConnection> {
    // Every pending read handler holds a shared_ptr to its connection, so the connection lives
    // exactly as long as a read is outstanding; on a read error no new read is started and the
    // last reference goes.
    explicit SinkConnection(asio::ip::tcp::socket s) : socket(std::move(s)) {}
    void read() {
        socket.async_read_some(asio::buffer(buffer), [self = shared_from_this()](
                                                         boost::system::error_code ec, size_t n) {
            if (ec) return;
            // Each payload the decoder hands back is one packed request; field 2 is the title and
            // field 3 the song address, as the driver packs them.
            self->decoder.feed({self->buffer, n}, [&](std::string_view payload) {
                self->packet.unpack(payload);
                // Matches the shape the driver parses from vellora-server: "queued", two
                // placeholder columns, then the title as the fourth tab-separated field, so one
                // reader serves both servers.
                std::string line =
                    "queued\t-\t-\t" + self->packet.field(2) + "\t" + self->packet.field(3) + "\n";
                // Flushed per line because stdout is a pipe to the driver; without it lines would
                // sit in the buffer and the measured latency would include buffering.
                std::fwrite(line.data(), 1, line.size(), stdout);
                std::fflush(stdout);
            });
            self->read();
        });
    }
    asio::ip::tcp::socket socket;
    char buffer[64 * 1024];
    FrameDecoder decoder;
    MessagePacket packet;
};

// Re-arms itself after every accept, failed or not, so the sink keeps taking connections for the
// life of the process.
void accept(asio::ip::tcp::acceptor& acceptor) {
    acceptor.async_accept([&](boost::system::error_code ec, asio::ip::tcp::socket s) {
        if (!ec) std::make_shared<SinkConnection>(std::move(s))->read();
        accept(acceptor);
    });
}

int runSink() {
    // One thread runs the io_context, so all connections' reads and prints are serialised, as the
    // file header describes for the sink.
    asio::io_context io(1);
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    // Port 0 lets the OS choose; the "listening\t<port>" line is the same one the driver waits for
    // from vellora-server.
    std::printf("listening\t%d\n", acceptor.local_endpoint().port());
    std::fflush(stdout);
    accept(acceptor);
    io.run();
    return 0;
}

// --- the driver ----------------------------------------------------------

double cpuSecondsOf(pid_t pid) {
    // Fields of /proc/<pid>/stat count from 1; the command name in parentheses can hold spaces, so
    // parsing starts after the last ')' at field 3, and utime and stime are fields 14 and 15, in
    // clock ticks.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Result {
    double requestsPerSecond;
    double p50Micros, p99Micros;
    double cpuMicrosPerRequest;
};

// Per-connection slots of the in-flight window.
struct Window {
    // Guards inFlight; freed is signalled by the reader each time a slot is released.
    std::mutex mutex;
    std::condition_variable freed;
    int inFlight = 0;
};

// One reader thread matches "queued" lines to send times, and one thread per connection sends
// perConnection requests; both return only when every request has been seen, or the process exits.
Result drive(vellora::testing::ChildProcess& server, int port, int connections, int perConnection,
             const std::string& songAddress) {
    std::vector<Window> windows(static_cast<size_t>(connections));
    std::vector<std::vector<Clock::time_point>> sentAt(
        static_cast<size_t>(connections), std::vector<Clock::time_point>(size_t(perConnection)));
    std::vector<double> latencies;
    latencies.reserve(size_t(connections) * size_t(perConnection));
    // The reader may look up a send time while its sender is still writing other entries of the
    // same table.
    std::mutex sentMutex;  // guards sentAt between senders and the reader

    std::thread reader([&] {
        size_t expected = size_t(connections) * size_t(perConnection);
        while (latencies.size() < expected) {
            auto line = server.readLine(30s);
            // A server that prints nothing for 30 s ends the whole benchmark rather than leaving
            // the threads blocked.
            if (!line) {
                std::fprintf(stderr, "intake_load: the server went quiet\n");
                std::exit(1);
            }
            if (line->rfind("queued\t", 0) != 0) continue;
            // title "c<connection>-<sequence>" is the fourth field
            size_t at = 0;
            // Skips three tabs: for "queued\t-\t-\tc3-7\t..." at lands on "c3-7", giving c = 3 and
            // k = 7.
            for (int i = 0; i < 3; ++i) at = line->find('\t', at) + 1;
            int c = 0, k = 0;
            std::sscanf(line->c_str() + at, "c%d-%d", &c, &k);
            auto now = Clock::now();
            {
                std::lock_guard lock(sentMutex);
                latencies.push_back(
                    std::chrono::duration<double, std::micro>(now - sentAt[size_t(c)][size_t(k)])
                        .count());
            }
            // Releasing the slot only after the latency is recorded lets sender c send request k +
            // kWindow.
            Window& w = windows[size_t(c)];
            std::lock_guard lock(w.mutex);
            --w.inFlight;
            w.freed.notify_one();
        }
    });

    // Taken after the server has started and printed its port, so start-up CPU is left out of the
    // per-request figure.
    double cpuBefore = cpuSecondsOf(server.pid());
    auto start = Clock::now();
    std::vector<std::thread> senders;
    for (int c = 0; c < connections; ++c) {
        // Each sender has its own io_context and uses blocking writes; only the reader touches the
        // server's output.
        senders.emplace_back([&, c] {
            asio::io_context io;
            asio::ip::tcp::socket socket(io);
            // Each connection from an address of its own, as from a crowd of
            // machines: the server limits connections per address.
            socket.open(asio::ip::tcp::v4());
            socket.bind({asio::ip::address_v4(ntohl(vellora::bench::peerAddress(uint32_t(c)))), 0});
            socket.connect({asio::ip::address_v4::loopback(), static_cast<uint16_t>(port)});
            // Frames are small; without TCP_NODELAY Nagle's algorithm could hold one back while
            // earlier bytes await an acknowledgement, adding delay to the measurement.
            socket.set_option(asio::ip::tcp::no_delay(true));
            MessagePacket p;
            Window& w = windows[size_t(c)];
            for (int k = 0; k < perConnection; ++k) {
                {
                    std::unique_lock lock(w.mutex);
                    // With kWindow 8, the ninth request of a connection waits here until the first
                    // has been seen queued.
                    w.freed.wait(lock, [&] { return w.inFlight < kWindow; });
                    ++w.inFlight;
                }
                p.clear();
                p.append(vellora::text::systemTexts().songRequest);
                p.append("c" + std::to_string(c) + "-" + std::to_string(k));
                p.append(songAddress);
                std::string frame;
                vellora::messaging::appendFrame(frame, p.pack());
                {
                    std::lock_guard lock(sentMutex);
                    // Stamped before the write: the server cannot report a request before its
                    // bytes are sent, so the reader never finds an unset time.
                    sentAt[size_t(c)][size_t(k)] = Clock::now();
                }
                asio::write(socket, asio::buffer(frame));
            }
            std::unique_lock lock(w.mutex);
            // Holds the socket open until every request of this connection has been matched.
            w.freed.wait(lock, [&] { return w.inFlight == 0; });
        });
    }
    for (auto& t : senders) t.join();
    reader.join();
    // Wall time includes connecting and the last replies, so requests/s is total requests over the
    // whole drive.
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = cpuSecondsOf(server.pid()) - cpuBefore;

    std::sort(latencies.begin(), latencies.end());
    double total = double(latencies.size());
    // With 60000 latencies the p50 index is 30000 and the p99 index 59400; min keeps the index
    // inside the vector.
    return {total / seconds, latencies[latencies.size() / 2],
            latencies[std::min(latencies.size() - 1, size_t(total * 0.99))], cpu * 1e6 / total};
}

int portOf(const std::string& line) {
    return std::stoi(line.substr(line.find('\t') + 1));
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before the usage test: the driver starts this same executable with --sink as the
    // second server.
    if (argc >= 2 && std::string(argv[1]) == "--sink") return runSink();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-vellora-server [REQUESTS]\n", argv[0]);
        return 2;
    }
    // A total over all connections; each connection count divides it, so 60000 with 100
    // connections gives 600 each, and any remainder is dropped.
    int requests = argc >= 3 ? std::stoi(argv[2]) : 60000;
    std::string self = "/proc/self/exe";
    char path[4096];
    // readlink does not terminate the string, hence room for one byte and the explicit terminator.
    ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';

    // Every request names one long song: the first starts and plays through
    // the run, the others wait, as requests do at a party.
    vellora::testing::MediaServer media({{"/song.wav", vellora::testing::makeWav(600, 1000)}});
    std::printf(
        "| server | connections | requests | requests/s | p50 µs | p99 µs | server CPU µs/request "
        "|\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    // For each connection count, vellora-server runs first and then the sink, each as a fresh
    // child process.
    for (int connections : {1, 10, 100}) {
        int perConnection = requests / connections;
        for (bool sink : {false, true}) {
            // Every request stays queued (one song plays), so the queue's cap
            // must hold them all.
            std::vector<std::string> args =
                sink ? std::vector<std::string>{"--sink"}
                     : std::vector<std::string>{"--headless",
                                                "--library-port",
                                                "0",
                                                "--port",
                                                "0",
                                                "--audio",
                                                "null",
                                                "--max-queue",
                                                std::to_string(requests)};
            vellora::testing::ChildProcess server(sink ? path : argv[1], args);
            auto listening = server.waitForLine("listening\t", 10s);
            if (!listening) {
                std::fprintf(stderr, "intake_load: the server did not start\n");
                return 1;
            }
            Result r = drive(server, portOf(*listening), connections, perConnection,
                             media.url("/song.wav"));
            // The requests column is connections * perConnection, the count actually sent after
            // the integer division.
            std::printf("| %s | %d | %d | %.0f | %.0f | %.0f | %.2f |\n",
                        sink ? "bare asio sink" : "vellora-server", connections,
                        connections * perConnection, r.requestsPerSecond, r.p50Micros, r.p99Micros,
                        r.cpuMicrosPerRequest);
            std::fflush(stdout);
        }
    }
    return 0;
}

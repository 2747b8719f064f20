// Load driver for the guests' event stream: a headless vellora-server with
// silent output holds CLIENTS open streams (GET /api/events, plain HTTP
// readers on one thread), and each of ROUNDS requests starts a song while
// nothing plays. It measures what the streams cost the server (resident
// memory with the streams open, against before they opened) and how long
// "song started" takes to reach every stream: from the request to each
// stream's "playing" event, and against the TCP client's "当前播放" of the
// same song.
//
// usage: event_stream_load PATH-TO-vellora-server [CLIENTS] [ROUNDS]
//   Traffic goes to 127.0.0.1 only (streams come from 127.0.0.2 and on, 30
//   to an address, under the per-address cap); every wait is bounded.
#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_peer.h"
#include "common/messaging/erpc_client.h"
#include "common/messaging/message_packet.h"
#include "common/text/system_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/media_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_audio.h"

using namespace std::chrono_literals;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using vellora::messaging::MessagePacket;

namespace {

constexpr int kStreamsPerAddress = 30;
constexpr std::string_view kPlaying = "event: playing\ndata: {";
constexpr std::string_view kQueue = "event: queue\n";

// One browser's stream: counts the "playing" events that name a song, and
// notes when each arrived.
struct Stream {
    explicit Stream(asio::io_context& io) : socket(io) {}
    asio::ip::tcp::socket socket;
    std::array<char, 4096> buffer{};
    std::string tail;  // the end of the last read, so a marker cut in two is found
    bool started = false;
    std::vector<Clock::time_point> playing;
};

class Streams {
  public:
    Streams(int port, int count) : port_(port) {
        for (int i = 0; i < count; ++i) streams_.push_back(std::make_unique<Stream>(io_));
    }
    ~Streams() {
        io_.stop();
        if (thread_.joinable()) thread_.join();
    }

    // Connects every stream and starts reading; waits until each has its
    // first state.
    void open() {
        for (size_t i = 0; i < streams_.size(); ++i) {
            Stream& s = *streams_[i];
            s.socket.open(asio::ip::tcp::v4());
            std::string from = "127.0.0." + std::to_string(2 + i / kStreamsPerAddress);
            s.socket.bind({asio::ip::make_address(from), 0});
            s.socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port_)});
            static const std::string request = "GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n";
            asio::write(s.socket, asio::buffer(request));
            read(s);
        }
        thread_ = std::thread([this] { io_.run(); });
        waitUntil(
            [&] {
                return std::all_of(streams_.begin(), streams_.end(),
                                   [](const auto& s) { return s->started; });
            },
            "every stream to start");
    }

    // Waits until every stream has heard `count` songs start; the times.
    std::vector<Clock::time_point> waitForPlaying(size_t count) {
        waitUntil(
            [&] {
                return std::all_of(streams_.begin(), streams_.end(),
                                   [&](const auto& s) { return s->playing.size() >= count; });
            },
            "every stream to hear the song start");
        std::lock_guard lock(mutex_);
        std::vector<Clock::time_point> times;
        for (const auto& s : streams_) times.push_back(s->playing[count - 1]);
        return times;
    }

  private:
    void read(Stream& s) {
        s.socket.async_read_some(asio::buffer(s.buffer), [this, &s](auto error, size_t got) {
            if (error) return;
            Clock::time_point now = Clock::now();
            std::string text = s.tail + std::string(s.buffer.data(), got);
            {
                std::lock_guard lock(mutex_);
                if (text.find(kQueue) != std::string::npos) s.started = true;
                for (size_t at = text.find(kPlaying); at != std::string::npos;
                     at = text.find(kPlaying, at + 1)) {
                    if (at + kPlaying.size() > s.tail.size()) s.playing.push_back(now);
                }
            }
            changed_.notify_all();
            s.tail = text.substr(text.size() - std::min(text.size(), kPlaying.size()));
            read(s);
        });
    }

    template <typename Done>
    void waitUntil(Done done, const char* what) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 30s, done)) {
            throw std::runtime_error(std::string("timed out waiting for ") + what);
        }
    }

    int port_;
    asio::io_context io_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::thread thread_;
    std::mutex mutex_;  // guards what the streams note
    std::condition_variable changed_;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

int portOf(const std::string& line) {
    return std::stoi(line.substr(line.find('\t') + 1));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: event_stream_load PATH-TO-vellora-server [CLIENTS] [ROUNDS]\n");
        return 2;
    }
    int clients = argc > 2 ? std::stoi(argv[2]) : 1000;
    int rounds = argc > 3 ? std::stoi(argv[3]) : 20;
    try {
        vellora::testing::MediaServer media({{"/song.wav", vellora::testing::makeWav(0.2)}});
        vellora::testing::TempFolder data;
        vellora::testing::ChildProcess server(
            argv[1], {"--headless", "--port", "0", "--library-port", "0", "--audio", "null",
                      "--max-connections", "4000", "--data-dir", data.path().string()});
        auto listening = server.waitForLine("listening\t", 10s);
        auto library = server.waitForLine("library\t", 10s);
        if (!listening || !library) throw std::runtime_error("the server did not start");
        std::this_thread::sleep_for(500ms);  // settled after start
        long before = vellora::bench::statusKiB(server.pid(), "VmRSS:");

        Streams streams(portOf(*library), clients);
        streams.open();
        std::this_thread::sleep_for(500ms);
        long open = vellora::bench::statusKiB(server.pid(), "VmRSS:");

        std::mutex mutex;
        std::condition_variable announced;
        std::vector<Clock::time_point> tcpHeard;
        vellora::messaging::ERPCClient client;
        if (!client.connect(static_cast<uint16_t>(portOf(*listening)), "127.0.0.1",
                            [&](const vellora::messaging::ClientEvent& event) {
                                if (event.kind != vellora::messaging::ClientEventKind::Data) return;
                                MessagePacket packet;
                                packet.unpack(event.data);
                                if (packet.field(1) != vellora::text::systemTexts().nowPlaying) {
                                    return;
                                }
                                std::lock_guard lock(mutex);
                                tcpHeard.push_back(Clock::now());
                                announced.notify_all();
                            })) {
            throw std::runtime_error("cannot connect: " + client.errorText());
        }

        std::vector<double> fromRequest, afterTcp;
        for (int k = 0; k < rounds; ++k) {
            MessagePacket request;
            request.append(vellora::text::systemTexts().songRequest);
            request.append("song-" + std::to_string(k));
            request.append(media.url("/song.wav"));
            Clock::time_point sent = Clock::now();
            if (!client.send(request.pack())) throw std::runtime_error("the request was not sent");
            std::vector<Clock::time_point> heard = streams.waitForPlaying(size_t(k) + 1);
            Clock::time_point tcp;
            {
                std::unique_lock lock(mutex);
                if (!announced.wait_for(lock, 5s, [&] { return tcpHeard.size() > size_t(k); })) {
                    throw std::runtime_error("the TCP client heard nothing");
                }
                tcp = tcpHeard[size_t(k)];
            }
            for (Clock::time_point at : heard) {
                fromRequest.push_back(std::chrono::duration<double, std::milli>(at - sent).count());
                afterTcp.push_back(std::chrono::duration<double, std::milli>(at - tcp).count());
            }
            if (!server.waitForLine("ended\t", 10s)) {
                throw std::runtime_error("the song did not end");
            }
            // A request in the very moment a song ends waits for the next
            // tick; this measures the way to the streams, not that.
            std::this_thread::sleep_for(100ms);
        }
        std::printf("streams %d, rounds %d\n", clients, rounds);
        std::printf(
            "server VmRSS: %.1f MiB before, %.1f MiB with the streams open: %.1f KiB a stream\n",
            double(before) / 1024, double(open) / 1024, double(open - before) / clients);
        std::printf("request -> stream's \"playing\": p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                    percentile(fromRequest, 0.5), percentile(fromRequest, 0.99),
                    *std::max_element(fromRequest.begin(), fromRequest.end()));
        std::printf(
            "TCP \"当前播放\" -> stream's \"playing\": p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
            percentile(afterTcp, 0.5), percentile(afterTcp, 0.99),
            *std::max_element(afterTcp.begin(), afterTcp.end()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "event_stream_load: %s\n", e.what());
        return 1;
    }
    return 0;
}

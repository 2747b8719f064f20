// Load driver for the way from a request to its song: a headless
// vellora-server with silent output and one connected client; each request
// is sent while nothing plays, at a different moment of the server's
// one-second tick, and the delay runs until the client has read the
// "当前播放" that announces it. Each server binary given is measured in
// turn, so that a before and an after compare in one run.
//
// usage: request_to_sound PATH-TO-vellora-server [PATH ...]
//   Traffic goes to 127.0.0.1 only; every wait is bounded.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/messaging/erpc_client.h"
#include "common/messaging/message_packet.h"
#include "common/text/system_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/media_server.h"
#include "tests/support/test_audio.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vellora::messaging::MessagePacket;

namespace {

constexpr int kRequests = 12;

// The announcements one client reads.
class Announcements {
  public:
    void heard(std::string_view data) {
        MessagePacket packet;
        packet.unpack(data);
        if (packet.field(1) != vellora::text::systemTexts().nowPlaying) return;
        std::lock_guard lock(mutex_);
        titles_.push_back({packet.field(2), Clock::now()});
        arrived_.notify_all();
    }
    // When `title` was announced, waiting up to 5 s for it.
    std::optional<Clock::time_point> waitFor(const std::string& title) {
        std::unique_lock lock(mutex_);
        std::optional<Clock::time_point> at;
        arrived_.wait_for(lock, 5s, [&] {
            for (auto& [t, when] : titles_) {
                if (t == title) at = when;
            }
            return at.has_value();
        });
        return at;
    }

  private:
    std::mutex mutex_;  // guards titles_
    std::condition_variable arrived_;
    std::vector<std::pair<std::string, Clock::time_point>> titles_;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

void run(const std::string& serverBinary, const vellora::testing::MediaServer& media) {
    vellora::testing::ChildProcess server(
        serverBinary, {"--headless", "--library-port", "0", "--port", "0", "--audio", "null"});
    auto listening = server.waitForLine("listening\t", 10s);
    if (!listening) throw std::runtime_error("the server did not start");
    auto port = static_cast<uint16_t>(std::stoi(listening->substr(listening->find('\t') + 1)));

    Announcements announcements;
    vellora::messaging::ERPCClient client;
    if (!client.connect(port, "127.0.0.1", [&](const vellora::messaging::ClientEvent& event) {
            if (event.kind == vellora::messaging::ClientEventKind::Data) {
                announcements.heard(event.data);
            }
        })) {
        throw std::runtime_error("cannot connect: " + client.errorText());
    }
    std::vector<double> delays;
    for (int k = 0; k < kRequests; ++k) {
        // Moments spread over the tick: 0, 83, 166, ... 913 ms after the
        // last song ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(k * 1000 / kRequests));
        std::string title = "song-" + std::to_string(k);
        MessagePacket request;
        request.append(vellora::text::systemTexts().songRequest);
        request.append(title);
        request.append(media.url("/song.wav"));
        Clock::time_point sent = Clock::now();
        if (!client.send(request.pack())) throw std::runtime_error("the request was not sent");
        auto announced = announcements.waitFor(title);
        if (!announced) throw std::runtime_error(title + " was not announced within 5 s");
        delays.push_back(std::chrono::duration<double, std::milli>(*announced - sent).count());
        // Nothing plays again once the song has ended.
        if (!server.waitForLine("ended\t", 10s)) throw std::runtime_error(title + " did not end");
    }
    std::printf("| %s | %d | %.1f | %.1f | %.1f |\n", serverBinary.c_str(), kRequests,
                percentile(delays, 0.5), percentile(delays, 0.9),
                *std::max_element(delays.begin(), delays.end()));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: request_to_sound PATH-TO-vellora-server [PATH ...]\n");
        return 2;
    }
    vellora::testing::MediaServer media({{"/song.wav", vellora::testing::makeWav(0.2)}});
    std::printf("| server | requests | p50 ms | p90 ms | max ms |\n|---|---|---|---|---|\n");
    try {
        for (int i = 1; i < argc; ++i) run(argv[i], media);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "request_to_sound: %s\n", e.what());
        return 1;
    }
    return 0;
}

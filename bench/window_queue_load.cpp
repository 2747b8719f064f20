// window_queue_load: does a queue filling at full intake rate keep the
// window responsive? The real ServerWindow (offscreen platform) over a real
// JukeboxServer on 127.0.0.1; 100 clients send 100 requests each as fast as
// they can, 10,000 rows in all. A 10 ms timer on the main thread records the
// gaps between its firings: the longest gap is the main thread's longest
// stall (plus the 10 ms period). The same timer over the idle window, just
// before, is the baseline.
//
// Bounded: 10,000 requests, and it gives up after 120 s.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/messaging/erpc_client.h"
#include "common/messaging/message_packet.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"
#include "common/widgets/cjk_font.h"
#include "server/app/now_playing_relay.h"
#include "server/app/server_window.h"

using namespace vellora;
using namespace vellora::server;

namespace {

constexpr int kClients = 100;
constexpr int kRequestsEach = 100;
constexpr int kRows = kClients * kRequestsEach;
constexpr int kPeriodMs = 10;

struct NoLog : NowPlayingDisplay {
    void showNowPlaying(std::string_view) override {}
};

struct Gaps {
    std::vector<qint64> ms;
    qint64 longest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    qint64 median() {
        if (ms.empty()) return 0;
        std::nth_element(ms.begin(), ms.begin() + static_cast<long>(ms.size() / 2), ms.end());
        return ms[ms.size() / 2];
    }
};

// Runs the event loop, timing a 10 ms timer, until `done` or `limitMs`.
Gaps measure(const std::function<bool()>& done, qint64 limitMs) {
    Gaps gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        qint64 now = clock.elapsed();
        gaps.ms.push_back(now - last);
        last = now;
        if (done() || now > limitMs) loop.quit();
    });
    timer.start(kPeriodMs);
    loop.exec();
    return gaps;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    widgets::useCjkFont();
    NoLog noLog;
    NowPlayingRelay display(noLog);
    JukeboxServer server(display);
    int status = 0;
    {
        ServerWindow window(server);
        display.setWindow(&window);
        window.show();
        ServerOptions options;
        options.port = 0;
        options.libraryPort = 0;
        options.audioOutput = "null";
        options.maxConnectionsPerAddress = 0;  // all 100 come from 127.0.0.1
        if (!window.start(options)) return 1;
        window.clock().stop();  // rows stay: nothing plays them away
        int port = server.transport().port();

        Gaps idle = measure([] { return false; }, 2000);

        std::vector<std::unique_ptr<messaging::ERPCClient>> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<messaging::ERPCClient>());
            if (!clients.back()->connect(port, "127.0.0.1", [](const messaging::ClientEvent&) {})) {
                std::fprintf(stderr, "connect: %s\n", clients.back()->errorText().c_str());
                return 1;
            }
        }
        std::atomic<bool> go{false};
        std::vector<std::thread> senders;
        for (int i = 0; i < kClients; ++i) {
            senders.emplace_back([&, i] {
                messaging::MessagePacket p;
                while (!go) std::this_thread::yield();
                for (int n = 0; n < kRequestsEach; ++n) {
                    p.clear();
                    p.append(text::systemTexts().songRequest);
                    p.append(text::utf8ToGbk("歌 " + std::to_string(i) + "-" + std::to_string(n)));
                    p.append("http://127.0.0.1:9/" + std::to_string(n) + ".mp3");
                    clients[static_cast<size_t>(i)]->send(p.pack());
                }
            });
        }
        QAbstractItemModel* list = window.queuePage().list()->model();
        QElapsedTimer filling;
        filling.start();
        go = true;
        Gaps busy = measure([&] { return list->rowCount() >= kRows; }, 120'000);
        qint64 tookMs = filling.elapsed();
        for (std::thread& t : senders) t.join();

        std::printf("rows listed %d of %d in %lld ms (queue holds %d)\n", list->rowCount(), kRows,
                    static_cast<long long>(tookMs), server.queue().rowCount());
        std::printf("idle:  timer gaps median %lld ms, longest %lld ms (%zu samples)\n",
                    static_cast<long long>(idle.median()), static_cast<long long>(idle.longest()),
                    idle.ms.size());
        std::printf("busy:  timer gaps median %lld ms, longest %lld ms (%zu samples)\n",
                    static_cast<long long>(busy.median()), static_cast<long long>(busy.longest()),
                    busy.ms.size());
        status = list->rowCount() == kRows ? 0 : 1;
        for (auto& c : clients) c->close();
        window.clock().stop();
        server.stop();
        display.setWindow(nullptr);
    }
    return status;
}

// SchedulerClock's early tick over a real JukeboxServer with silent output:
// the regular timer is never started, so whatever starts a song here is the
// tick that a request asks for while nothing plays.
#include "server/app/scheduler_clock.h"

#include <QtTest>
#include <string>
#include <vector>

#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"
#include "server/jukebox_server.h"
#include "tests/support/media_server.h"
#include "tests/support/test_audio.h"

using namespace vellora;
using namespace vellora::server;

namespace {

// Generous for a busy machine: the early tick itself comes within an event loop turn.
constexpr int kWaitMs = 15000;

struct ShownSongs : NowPlayingDisplay {
    void showNowPlaying(std::string_view title) override { titles.emplace_back(title); }
    std::vector<std::string> titles;
};

}  // namespace

class SchedulerClockTest : public QObject {
    Q_OBJECT
  private slots:
    void requestWhileIdleStartsAtOnceAndOneWhilePlayingWaits() {
        testing::MediaServer media({{"/song.wav", testing::makeWav(30)}});
        ShownSongs shown;
        JukeboxServer server(shown);
        SchedulerClock clock(server);
        ServerOptions options;
        options.port = 0;
        options.libraryPort = 0;
        options.audioOutput = "null";
        QVERIFY(server.start(options));
        const std::string first = text::utf8ToGbk("海阔天空");
        const std::string second = text::utf8ToGbk("光辉岁月");

        RequestQueue& queue = server.queue();
        QCOMPARE(queue.appendRow("u", first, media.url("/song.wav")), RequestQueue::Append::Done);
        QTRY_COMPARE_WITH_TIMEOUT(queue.cell(0, kColumnState), text::systemTexts().playing,
                                  kWaitMs);
        QCOMPARE(shown.titles, std::vector<std::string>{first});
        QTRY_VERIFY_WITH_TIMEOUT(server.player().playState() == PlayState::Playing, kWaitMs);

        // Playing: the new row waits for the regular tick, which never comes here.
        QCOMPARE(queue.appendRow("u", second, media.url("/song.wav")), RequestQueue::Append::Done);
        QTest::qWait(300);
        QCOMPARE(queue.cell(1, kColumnState), text::systemTexts().waiting);
        QCOMPARE(shown.titles.size(), size_t{1});
        server.stop();
    }
};

QTEST_GUILESS_MAIN(SchedulerClockTest)
#include "scheduler_clock_test.moc"

// The player on real libmpv with silent audio output, playing WAV files
// served over HTTP on 127.0.0.1.
#include "server/player/media_player_control.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/server/player/player_test_support.h"
#include "tests/support/media_server.h"
#include "tests/support/test_audio.h"

namespace vellora::server {
namespace {

using namespace std::chrono_literals;
using Reason = MediaPlayerControl::EndReason;

// Each test starts with a player already created on the null audio output, two local HTTP servers
// and a pump bound to the player. The ended callback appends one (url, reason) pair per call, so
// tests can check both the reason and that a song ended exactly once.
class MediaPlayerControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The third callback argument is ignored; only the address and the reason are kept, in
        // call order.
        player.setEndedCallback([this](const std::string& url, Reason reason, const std::string&) {
            ended.emplace_back(url, reason);
        });
        // A failed create ends the test here and prints the player's own error text.
        ASSERT_TRUE(player.create({.audioOutput = "null"})) << player.errorText();
    }

    // media must be declared before playlists: members are built in declaration order, and the
    // /web.m3u body calls media.url() while playlists is being built.
    testing::MediaServer media{{{"/song.wav", testing::makeWav(2.5)}}};
    // A playlist could point anywhere, a local file included: none is
    // played, not even one that names a song the player would play.
    testing::MediaServer playlists{{{"/local.m3u", "#EXTM3U\n/etc/passwd\n"},
                                    {"/web.m3u", "#EXTM3U\n" + media.url("/song.wav") + "\n"}}};
    // player must come before pump, because PlayerPump's constructor keeps a reference to it and
    // installs its wakeup callback on it.
    MediaPlayerControl player;
    PlayerPump pump{player};
    // Cleared by tests that check several addresses in turn, so each case starts from none.
    std::vector<std::pair<std::string, Reason>> ended;
};

TEST_F(MediaPlayerControlTest, PlaysASongFromStartToEnd) {
    // Before any address is set the player reads Stopped with an empty position; url() returns the
    // address it took and moves to Transitioning before any event is pumped.
    EXPECT_EQ(player.playState(), PlayState::Stopped);
    EXPECT_EQ(player.currentPositionString(), "");
    std::string url = media.url("/song.wav");
    EXPECT_EQ(player.url(url), url);
    EXPECT_EQ(player.playState(), PlayState::Transitioning);

    bool sawStopped = false;
    // Catches a Stopped reading while no end has been reported yet, which would be a passing
    // Stopped between loading and playing; it runs on every pump round.
    auto noStop = [&] { sawStopped |= player.playState() == PlayState::Stopped && ended.empty(); };
    ASSERT_TRUE(
        pump.pumpUntil([&] { return player.playState() == PlayState::Playing; }, 5s, noStop));
    // 2.5 s cut to 2, which durationString below renders as 00:02.
    EXPECT_EQ(player.duration(), 2);  // 2.5 s, cut to whole seconds
    EXPECT_EQ(player.sourceURL(), url);
    EXPECT_EQ(player.name(), "song.wav");  // an untagged file is named by its address
    EXPECT_FALSE(player.versionInfo().empty());
    EXPECT_EQ(player.durationString(), "00:02");
    ASSERT_TRUE(
        pump.pumpUntil([&] { return player.currentPositionString() == "00:01"; }, 5s, noStop));
    EXPECT_GE(player.currentPosition(), 1.0);
    ASSERT_TRUE(
        pump.pumpUntil([&] { return player.playState() == PlayState::Stopped; }, 5s, noStop));
    // Stopped is reached only once, at the end, and with exactly one Finished report.
    EXPECT_FALSE(sawStopped);
    EXPECT_EQ(player.currentPositionString(), "");
    EXPECT_EQ(ended, (std::vector<std::pair<std::string, Reason>>{{url, Reason::Finished}}));
}

TEST_F(MediaPlayerControlTest, ReplacingASongNeverReadsStopped) {
    std::string url = media.url("/song.wav");
    player.url(url);
    ASSERT_TRUE(pump.pumpUntil([&] { return player.playState() == PlayState::Playing; }, 5s));
    // The ?again query makes a new address for the same file, so the first song is replaced rather
    // than kept, and its end is reported as Stopped.
    player.url(url + "?again");
    bool sawStopped = false;
    ASSERT_TRUE(pump.pumpUntil([&] { return player.currentPositionString() == "00:01"; }, 5s,
                               [&] { sawStopped |= player.playState() == PlayState::Stopped; }));
    EXPECT_FALSE(sawStopped);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].second, Reason::Stopped);
}

// Local paths, the file: scheme, the empty string and non-HTTP schemes are Refused outright; HTTP
// addresses that answer 404, refuse the connection or serve a playlist are Failed.
TEST_F(MediaPlayerControlTest, AddressesThatCannotPlayReadStoppedQuickly) {
    struct Case {
        std::string url;
        Reason reason;
    } cases[] = {
        {"/etc/passwd", Reason::Refused},
        {"file:///etc/passwd", Reason::Refused},
        {"", Reason::Refused},
        {"ftp://127.0.0.1/a.mp3", Reason::Refused},
        {media.url("/missing.wav"), Reason::Failed},
        {"http://127.0.0.1:1/refused.wav", Reason::Failed},
        {playlists.url("/local.m3u"), Reason::Failed},
        {playlists.url("/web.m3u"), Reason::Failed},
    };
    for (const Case& c : cases) {
        ended.clear();
        player.url(c.url);
        bool played = false;
        // played records any round that read Playing, so a case fails even if playback starts and
        // then stops before the check.
        ASSERT_TRUE(pump.pumpUntil([&] { return player.playState() == PlayState::Stopped; }, 5s,
                                   [&] { played |= player.playState() == PlayState::Playing; }))
            << c.url;
        EXPECT_FALSE(played) << c.url;
        // Give a playlist's entry the time it would need to start.
        pump.pumpUntil([] { return false; }, 300ms);
        EXPECT_EQ(player.playState(), PlayState::Stopped) << c.url;
        // Exactly one end per address, since ended was cleared at the top of the round.
        ASSERT_EQ(ended.size(), 1u) << c.url;
        EXPECT_EQ(ended[0].second, c.reason) << c.url;
    }
}

TEST_F(MediaPlayerControlTest, VolumeMuteAndPause) {
    // volume(n) sets and returns the level; 250 is clamped to 100. mute(b) returns the new mute
    // state.
    EXPECT_EQ(player.volume(40), 40);
    EXPECT_EQ(player.volume(), 40);
    EXPECT_EQ(player.volume(250), 100);
    EXPECT_TRUE(player.mute(true));
    EXPECT_FALSE(player.mute(false));

    player.url(media.url("/song.wav"));
    ASSERT_TRUE(pump.pumpUntil([&] { return player.playState() == PlayState::Playing; }, 5s));
    // pause, play and stop change playState at once, with no pumping in between.
    player.pause();
    EXPECT_EQ(player.playState(), PlayState::Paused);
    player.play();
    EXPECT_EQ(player.playState(), PlayState::Playing);
    player.stop();
    EXPECT_EQ(player.playState(), PlayState::Stopped);
}

// An HTTP server on 127.0.0.1 that answers every request with the head of
// a long WAV file and then drips one byte every 200 ms: never silent long
// enough for a network time-out, never enough to play.
class DripServer {
  public:
    // The address leaves the port at zero, so bind takes any free port, and getsockname reads the
    // chosen one back into address.
    DripServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("DripServer cannot listen");
        }
        port_ = ntohs(address.sin_port);
        // The thread starts last, after every step that can throw, so a throwing constructor never
        // leaves a running thread behind.
        thread_ = std::thread([this] { serve(); });
    }
    // serve checks stop_ at least every 200 ms (its poll time-out), so join waits about that long;
    // the listener is closed only after the thread stops using it.
    ~DripServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/drip.wav"; }

  private:
    // Runs on one thread: each round waits up to 200 ms for a new connection, then sends at most
    // one byte of wav to each client. The declared Content-Length is far larger than anything
    // sent, so no response ever completes.
    void serve() {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: 100000000\r\n\r\n";
        const std::string wav = testing::makeWav(1.0);
        std::vector<std::pair<int, size_t>> clients;  // socket, bytes of `wav` sent
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            if (poll(&ready, 1, 200) > 0) {
                int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                // A client whose head cannot be sent is never added to clients, so it gets no
                // drip.
                if (client >= 0 && send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0) {
                    clients.emplace_back(client, 0);
                }
            }
            for (auto& [client, sent] : clients) {
                // Once the whole of wav has gone to a client, it gets nothing more, but its socket
                // stays open until serve returns.
                if (sent < wav.size() && send(client, &wav[sent], 1, MSG_NOSIGNAL) == 1) ++sent;
            }
        }
        for (auto& [client, sent] : clients) close(client);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The player's watch over songs that make no progress and over a failing
// output, on a clock the test moves.
class MediaPlayerWatchTest : public MediaPlayerControlTest {
  protected:
    // Calls create again on the player the fixture already made, with a 20 s stall time-out and a
    // clock that reads the fixture's now, so tests move time by adding to now and calling
    // checkProgress.
    void recreate(MediaPlayerControl::Settings settings) {
        settings.stallTimeout = 20s;
        settings.clock = [this] { return now; };
        player.setOutputCallback([this](bool failing, const std::string& detail) {
            outputReports.emplace_back(failing, detail);
        });
        ASSERT_TRUE(player.create(settings)) << player.errorText();
    }

    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::vector<std::pair<bool, std::string>> outputReports;
};

// Real pumping for 1.5 s leaves the song Transitioning. On the test clock, 19 s is not yet a
// stall; 19 + 1 = 20 s reaches the time-out and ends it as Failed.
TEST_F(MediaPlayerWatchTest, ASourceThatDripsEndsAsFailedAfterTheStallTimeOut) {
    recreate({.audioOutput = "null"});
    DripServer drip;
    player.url(drip.url());
    // Bytes keep coming, so mpv itself never gives up.
    pump.pumpUntil([] { return false; }, 1500ms);
    EXPECT_EQ(player.playState(), PlayState::Transitioning);
    now += 19s;
    player.checkProgress();
    EXPECT_EQ(player.playState(), PlayState::Transitioning);
    now += 1s;
    player.checkProgress();
    EXPECT_EQ(player.playState(), PlayState::Stopped);
    ASSERT_EQ(ended, (std::vector<std::pair<std::string, Reason>>{{drip.url(), Reason::Failed}}));
    // The stopped load's own end comes later and is old news.
    pump.pumpUntil([] { return false; }, 300ms);
    // Still one end after pumping again: the late end of the stopped load is not reported a second
    // time.
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(MediaPlayerWatchTest, TimePausedByTheOperatorIsNoStall) {
    recreate({.audioOutput = "null"});
    player.url(media.url("/song.wav"));
    ASSERT_TRUE(pump.pumpUntil([&] { return player.playState() == PlayState::Playing; }, 5s));
    player.pause();
    // 6 × 10 s = 60 s paused on the test clock, three times the 20 s time-out, yet the state stays
    // Paused.
    for (int i = 0; i < 6; ++i) {
        now += 10s;
        player.checkProgress();
    }
    EXPECT_EQ(player.playState(), PlayState::Paused);
    player.play();
    now += 1s;
    player.checkProgress();
    // checkProgress runs on every round, so real playback must keep passing the stall check all
    // the way to Finished.
    ASSERT_TRUE(pump.pumpUntil([&] { return player.playState() == PlayState::Stopped; }, 5s,
                               [&] { player.checkProgress(); }));
    EXPECT_EQ(
        ended,
        (std::vector<std::pair<std::string, Reason>>{{media.url("/song.wav"), Reason::Finished}}));
}

TEST_F(MediaPlayerWatchTest, AFailingOutputHoldsTheSongAndRetriesIt) {
    // No machine has this device, with or without a sound card.
    recreate({.audioOutput = "alsa", .audioDevice = "alsa/vellora-no-such-device"});
    std::string url = media.url("/song.wav");
    player.url(url);
    // A device that cannot open produces a failing output report, and the song waits in Waiting
    // with no end reported.
    ASSERT_TRUE(pump.pumpUntil([&] { return !outputReports.empty(); }, 5s));
    EXPECT_TRUE(outputReports[0].first);
    EXPECT_EQ(outputReports[0].second, "audio output initialization failed");
    EXPECT_EQ(player.playState(), PlayState::Waiting);
    EXPECT_TRUE(ended.empty());

    // Held, not opened again, until the retry time is up.
    int opened = media.requests("/song.wav");
    // One second short of kOutputRetry: the song is not requested again and stays Waiting.
    now += MediaPlayerControl::kOutputRetry - 1s;
    player.checkProgress();
    pump.pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(media.requests("/song.wav"), opened);
    EXPECT_EQ(player.playState(), PlayState::Waiting);

    // The full retry time has now passed, so the song is fetched again, fails again and returns to
    // Waiting, with no second output report for the same failure spell.
    now += 1s;
    player.checkProgress();
    ASSERT_TRUE(pump.pumpUntil([&] { return media.requests("/song.wav") > opened; }, 5s));
    ASSERT_TRUE(pump.pumpUntil([&] { return player.playState() == PlayState::Waiting; }, 5s));
    EXPECT_EQ(outputReports.size(), 1u);  // once per failure spell
    EXPECT_TRUE(ended.empty());

    // Stopping a waiting song ends it with Stopped, its only end report.
    player.stop();
    EXPECT_EQ(player.playState(), PlayState::Stopped);
    EXPECT_EQ(ended, (std::vector<std::pair<std::string, Reason>>{{url, Reason::Stopped}}));
}

// A player that was never created returns empty, zero, false or Undefined from every read, and its
// commands return without effect.
TEST(MediaPlayerControlWithoutCreate, ReadsAreEmpty) {
    MediaPlayerControl player;
    EXPECT_EQ(player.url("http://127.0.0.1/x.wav"), "");
    EXPECT_EQ(player.playState(), PlayState::Undefined);
    EXPECT_EQ(player.currentPositionString(), "");
    EXPECT_EQ(player.volume(50), 0);
    EXPECT_FALSE(player.mute(true));
    EXPECT_EQ(player.name(), "");
    EXPECT_EQ(player.duration(), 0);
    player.play();
    player.stop();
    player.processEvents();
    player.checkProgress();
    // Without a window (headless) the window operations read 0 and false.
    EXPECT_EQ(player.left(), 0);
    EXPECT_EQ(player.width(300), 0);
    player.move(1, 2, 3, 4);
    EXPECT_FALSE(player.visible(true));
    EXPECT_FALSE(player.enabled());
    player.close();
}

}  // namespace
}  // namespace vellora::server

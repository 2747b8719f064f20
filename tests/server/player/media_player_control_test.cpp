// The player on real libmpv with silent audio output, playing WAV files
// served over HTTP on 127.0.0.1.
#include "server/player/media_player_control.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/server/player/player_test_support.h"
#include "tests/support/media_server.h"
#include "tests/support/test_audio.h"

namespace vellora::server {
namespace {

using namespace std::chrono_literals;
using Reason = MediaPlayerControl::EndReason;

class MediaPlayerControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        player.setEndedCallback([this](const std::string& url, Reason reason, const std::string&) {
            ended.emplace_back(url, reason);
        });
        ASSERT_TRUE(player.create({.audioOutput = "null"})) << player.errorText();
    }

    testing::MediaServer media{{{"/song.wav", testing::makeWav(2.5)}}};
    // A playlist could point anywhere, a local file included: none is
    // played, not even one that names a song the player would play.
    testing::MediaServer playlists{{{"/local.m3u", "#EXTM3U\n/etc/passwd\n"},
                                    {"/web.m3u", "#EXTM3U\n" + media.url("/song.wav") + "\n"}}};
    MediaPlayerControl player;
    PlayerPump pump{player};
    std::vector<std::pair<std::string, Reason>> ended;
};

TEST_F(MediaPlayerControlTest, PlaysASongFromStartToEnd) {
    EXPECT_EQ(player.playState(), PlayState::Stopped);
    EXPECT_EQ(player.currentPositionString(), "");
    std::string url = media.url("/song.wav");
    EXPECT_EQ(player.url(url), url);
    EXPECT_EQ(player.playState(), PlayState::Transitioning);

    bool sawStopped = false;
    auto noStop = [&] { sawStopped |= player.playState() == PlayState::Stopped && ended.empty(); };
    ASSERT_TRUE(
        pump.pumpUntil([&] { return player.playState() == PlayState::Playing; }, 5s, noStop));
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
    EXPECT_FALSE(sawStopped);
    EXPECT_EQ(player.currentPositionString(), "");
    EXPECT_EQ(ended, (std::vector<std::pair<std::string, Reason>>{{url, Reason::Finished}}));
}

TEST_F(MediaPlayerControlTest, ReplacingASongNeverReadsStopped) {
    std::string url = media.url("/song.wav");
    player.url(url);
    ASSERT_TRUE(pump.pumpUntil([&] { return player.playState() == PlayState::Playing; }, 5s));
    player.url(url + "?again");
    bool sawStopped = false;
    ASSERT_TRUE(pump.pumpUntil([&] { return player.currentPositionString() == "00:01"; }, 5s,
                               [&] { sawStopped |= player.playState() == PlayState::Stopped; }));
    EXPECT_FALSE(sawStopped);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].second, Reason::Stopped);
}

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
        ASSERT_TRUE(pump.pumpUntil([&] { return player.playState() == PlayState::Stopped; }, 5s,
                                   [&] { played |= player.playState() == PlayState::Playing; }))
            << c.url;
        EXPECT_FALSE(played) << c.url;
        // Give a playlist's entry the time it would need to start.
        pump.pumpUntil([] { return false; }, 300ms);
        EXPECT_EQ(player.playState(), PlayState::Stopped) << c.url;
        ASSERT_EQ(ended.size(), 1u) << c.url;
        EXPECT_EQ(ended[0].second, c.reason) << c.url;
    }
}

TEST_F(MediaPlayerControlTest, VolumeMuteAndPause) {
    EXPECT_EQ(player.volume(40), 40);
    EXPECT_EQ(player.volume(), 40);
    EXPECT_EQ(player.volume(250), 100);
    EXPECT_TRUE(player.mute(true));
    EXPECT_FALSE(player.mute(false));

    player.url(media.url("/song.wav"));
    ASSERT_TRUE(pump.pumpUntil([&] { return player.playState() == PlayState::Playing; }, 5s));
    player.pause();
    EXPECT_EQ(player.playState(), PlayState::Paused);
    player.play();
    EXPECT_EQ(player.playState(), PlayState::Playing);
    player.stop();
    EXPECT_EQ(player.playState(), PlayState::Stopped);
}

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
}

}  // namespace
}  // namespace vellora::server

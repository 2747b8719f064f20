/*
 * Tests PlaybackScheduler against three fakes: a player whose state and position the test sets, a
 * channel that records each broadcast once per connected client, and a display that records each
 * name shown. Each test fills a RequestQueue, calls tick one or more times, and then checks the
 * row states, the URLs written to the player, the displayed titles and the decoded messages.
 * Because the fixture declares the scheduler after the queue, player, channel and display it is
 * built from, those four are constructed first.
 */
#include "server/core/playback_scheduler.h"

#include <gtest/gtest.h>

#include "common/messaging/message_packet.h"
#include "common/text/system_texts.h"

namespace vellora::server {
namespace {

const text::SystemTexts& texts() {
    return text::systemTexts();
}

// A player whose state and position the test sets.
struct ScriptedPlayer : ScheduledPlayer {
    PlayState playState() override { return state; }
    // A call with a value records a write and switches the state to Transitioning, so a tick after
    // a start does not see Stopped unless the test sets it. A call without a value returns the
    // last URL written, or an empty string if none was.
    std::string url(std::optional<std::string_view> value) override {
        if (value) {
            written.emplace_back(*value);
            state = PlayState::Transitioning;
        }
        return written.empty() ? std::string() : written.back();
    }
    std::string currentPositionString() override {
        // Counts every read so tests can check how often the scheduler asks for the position.
        ++positionReads;
        return position;
    }

    PlayState state = PlayState::Stopped;
    std::string position;
    int positionReads = 0;
    std::vector<std::string> written;
};

struct RecordingChannel : StatusChannel {
    // Decodes the packet once and reads fields 1 through count. It then stores one Message per
    // connected client, in connected order, so a single broadcast adds exactly connected.size()
    // entries.
    void broadcast(std::string_view bytes) override {
        messaging::MessagePacket p;
        p.unpack(bytes);
        std::vector<std::string> fields;
        for (int i = 1; i <= p.count(); ++i) fields.push_back(p.field(i));
        for (messaging::ClientId client : connected) sent.push_back({client, fields});
    }
    struct Message {
        messaging::ClientId client;
        std::vector<std::string> fields;
    };

    // The ids are not in sorted order, so the per-index check in
    // FirstTickStartsRowZeroAndAnnouncesIt can tell transport order apart from sorted order.
    std::vector<messaging::ClientId> connected{7, 3, 12};
    std::vector<Message> sent;
};

struct RecordingDisplay : NowPlayingDisplay {
    void showNowPlaying(std::string_view name) override { shown.emplace_back(name); }
    std::vector<std::string> shown;
};

class PlaybackSchedulerTest : public ::testing::Test {
  protected:
    // Returns the state column of each row, in queue order.
    std::vector<std::string> states() {
        std::vector<std::string> out;
        for (const QueueRow& row : queue.snapshot()) out.push_back(row[kColumnState]);
        return out;
    }

    RequestQueue queue;
    ScriptedPlayer player;
    RecordingChannel channel;
    RecordingDisplay display;
    PlaybackScheduler scheduler{queue, player, channel, display};
};

// Even while the player reports Playing, an empty queue sends no message and never reads the
// position.
TEST_F(PlaybackSchedulerTest, EmptyQueueSendsNothing) {
    player.state = PlayState::Playing;
    player.position = "01:02";
    scheduler.tick();
    EXPECT_TRUE(channel.sent.empty());
    EXPECT_EQ(player.positionReads, 0);
}

TEST_F(PlaybackSchedulerTest, FirstTickStartsRowZeroAndAnnouncesIt) {
    queue.appendRow("5", "Song A", "http://a/");
    scheduler.tick();
    EXPECT_EQ(states(), std::vector<std::string>{texts().playing});
    EXPECT_EQ(player.written, std::vector<std::string>{"http://a/"});
    EXPECT_EQ(display.shown, std::vector<std::string>{"Song A"});
    ASSERT_EQ(channel.sent.size(), 3u);  // one per client, in the transport's order
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(channel.sent[i].client, channel.connected[i]);
        EXPECT_EQ(channel.sent[i].fields, (std::vector<std::string>{texts().nowPlaying, "Song A"}));
    }
}

TEST_F(PlaybackSchedulerTest, PlayingSongWithAWaitingRowChangesNothing) {
    queue.appendRow("5", "A", "http://a/");
    queue.appendRow("5", "B", "http://b/");
    scheduler.tick();
    // Clearing here leaves only the second tick's messages to check.
    channel.sent.clear();
    // The first tick left the player Transitioning. Setting Playing makes the second tick report
    // position "00:42" instead of starting row B.
    player.state = PlayState::Playing;
    player.position = "00:42";
    scheduler.tick();
    EXPECT_EQ(states(), (std::vector<std::string>{texts().playing, texts().waiting}));
    EXPECT_EQ(player.written.size(), 1u);
    ASSERT_EQ(channel.sent.size(), 3u);
    for (const auto& m : channel.sent) {
        EXPECT_EQ(m.fields, (std::vector<std::string>{texts().playPosition, "00:42"}));
    }
}

// After row A finishes, the same tick removes it, writes B's URL and announces B.
TEST_F(PlaybackSchedulerTest, StoppedPlayerRemovesTheFinishedRowAndStartsTheNextInOneTick) {
    queue.appendRow("5", "A", "http://a/");
    queue.appendRow("6", "B", "http://b/");
    scheduler.tick();
    player.state = PlayState::Stopped;
    channel.sent.clear();
    scheduler.tick();
    ASSERT_EQ(queue.rowCount(), 1);
    EXPECT_EQ(queue.cell(0, kColumnTitle), "B");
    EXPECT_EQ(states(), std::vector<std::string>{texts().playing});
    EXPECT_EQ(player.written, (std::vector<std::string>{"http://a/", "http://b/"}));
    ASSERT_EQ(channel.sent.size(), 3u);
    EXPECT_EQ(channel.sent[0].fields, (std::vector<std::string>{texts().nowPlaying, "B"}));
}

TEST_F(PlaybackSchedulerTest, OnlyRowZeroStarts) {
    queue.appendRow("5", "A", "http://a/");
    queue.appendRow("5", "B", "http://b/");
    player.state = PlayState::Stopped;
    scheduler.tick();
    EXPECT_EQ(states(), (std::vector<std::string>{texts().playing, texts().waiting}));
    EXPECT_EQ(player.written, std::vector<std::string>{"http://a/"});
}

TEST_F(PlaybackSchedulerTest, FinishedLoneRowStaysAndPositionNeedsARealPosition) {
    queue.appendRow("5", "A", "http://a/");
    scheduler.tick();
    player.state = PlayState::Stopped;
    // With a lone finished row, neither an empty position nor "00:00" produces a message, and the
    // row is not removed.
    for (const char* position : {"", "00:00"}) {
        channel.sent.clear();
        player.position = position;
        scheduler.tick();
        EXPECT_EQ(queue.rowCount(), 1);
        EXPECT_TRUE(channel.sent.empty()) << position;
    }
    // A nonzero position such as "03:59" is broadcast to all three clients.
    player.position = "03:59";
    scheduler.tick();
    EXPECT_EQ(channel.sent.size(), 3u);
}

TEST_F(PlaybackSchedulerTest, RowWithoutAStateYetIsNotStarted) {
    queue.appendRow("5", "A", "http://a/");
    queue.appendRow("5", "B", "http://b/");
    // Row 0 with an empty state is skipped, and row B is not started in its place.
    queue.setCell(0, kColumnState, "");  // as if its cells were still being written
    scheduler.tick();
    EXPECT_TRUE(player.written.empty());
}

TEST_F(PlaybackSchedulerTest, OneMessageWithOnePositionReadServesEveryClient) {
    queue.appendRow("5", "A", "http://a/");
    scheduler.tick();
    player.state = PlayState::Playing;
    player.position = "00:10";
    // Resetting the counter isolates the second tick: one read for its own check and one for the
    // message, not one per client.
    player.positionReads = 0;
    channel.sent.clear();
    scheduler.tick();
    EXPECT_EQ(player.positionReads, 1 + 1);  // the tick's own read, then one for the message
    ASSERT_EQ(channel.sent.size(), channel.connected.size());
    for (const auto& m : channel.sent) {
        EXPECT_EQ(m.fields, (std::vector<std::string>{texts().playPosition, "00:10"}));
    }
}

TEST_F(PlaybackSchedulerTest, NoClientsMeansNothingSent) {
    // With no clients, the broadcast reaches nobody, but the display still shows the title.
    channel.connected.clear();
    queue.appendRow("5", "A", "http://a/");
    scheduler.tick();
    EXPECT_TRUE(channel.sent.empty());
    EXPECT_EQ(display.shown.size(), 1u);
}

}  // namespace
}  // namespace vellora::server

// ServerLink against an in-process ERPCServer: states, reconnection, the
// "当前播放" message and requests.
#include "client/server_link.h"

#include <gtest/gtest.h>

#include <mutex>

#include "common/messaging/erpc_server.h"
#include "common/messaging/message_packet.h"
#include "common/text/system_texts.h"
#include "tests/client/link_recorder.h"

namespace vellora::client {
namespace {

using namespace std::chrono_literals;
using messaging::ERPCServer;
using messaging::MessagePacket;
using messaging::ServerEventKind;
using messaging::TransportEvent;

using S = LinkState;

// Short waits, so that the tests run quickly without sleeping themselves.
constexpr LinkBackoff kQuick{20ms, 100ms};

// An ERPCServer that keeps what it hears.
class RecordingServer {
  public:
    explicit RecordingServer(int port = 0) {
        started_ = server_.start(port, [this](const TransportEvent& event) {
            std::lock_guard lock(mutex_);
            if (event.kind == ServerEventKind::Connected) clients_.push_back(event.client);
            if (event.kind == ServerEventKind::Data) {
                MessagePacket packet;
                packet.unpack(event.data);
                std::vector<std::string> fields;
                for (int i = 1; i <= packet.count(); ++i) fields.push_back(packet.field(i));
                messages_.push_back(fields);
            }
            changed_.notify_all();
        });
    }
    // The handler uses the members below: no handler may run once they go.
    ~RecordingServer() { server_.stop(); }
    bool started() const { return started_; }
    int port() const { return server_.port(); }
    void stop() { server_.stop(); }

    messaging::ClientId waitForClient() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return !clients_.empty(); });
        return clients_.empty() ? 0 : clients_.back();
    }
    std::vector<std::vector<std::string>> waitForMessages(size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return messages_.size() >= count; });
        return messages_;
    }
    void send(messaging::ClientId client, std::vector<std::string> fields) {
        MessagePacket packet;
        for (const std::string& f : fields) packet.append(f);
        server_.send(client, packet.pack());
    }

  private:
    ERPCServer server_;
    bool started_ = false;
    std::mutex mutex_;  // guards clients_ and messages_
    std::condition_variable changed_;
    std::vector<messaging::ClientId> clients_;
    std::vector<std::vector<std::string>> messages_;
};

int closedPort() {
    RecordingServer probe;
    int port = probe.port();
    probe.stop();
    return port;
}

TEST(ServerLink, ConnectsHearsWhatPlaysAndSendsRequests) {
    RecordingServer server;
    ASSERT_TRUE(server.started());
    LinkRecorder recorder;
    ServerLink link(net::HostPort{"127.0.0.1", server.port()}, recorder.callbacks(), kQuick);
    EXPECT_FALSE(link.serverConnected());
    link.start();
    EXPECT_EQ(recorder.waitForStates(2), (std::vector<S>{S::Connecting, S::Connected}));
    EXPECT_TRUE(link.serverConnected());
    EXPECT_EQ(recorder.waitForFirstAttempt(), std::vector<bool>{true});

    const text::SystemTexts& texts = text::systemTexts();
    EXPECT_TRUE(link.sendSongRequest("t", "u"));
    EXPECT_EQ(server.waitForMessages(1),
              (std::vector<std::vector<std::string>>{{texts.songRequest, "t", "u"}}));

    // Only "当前播放" counts, field 1 exactly: the position message, other
    // kinds and a longer first field are ignored.
    messaging::ClientId client = server.waitForClient();
    server.send(client, {texts.playPosition, "00:10"});
    server.send(client, {texts.nowPlaying + "x", "no"});
    server.send(client, {"hello"});
    server.send(client, {texts.nowPlaying, "abc"});
    server.send(client, {texts.nowPlaying});
    EXPECT_EQ(recorder.waitForTitles(2), (std::vector<std::string>{"abc", ""}));
    link.stop();
    EXPECT_EQ(recorder.states().size(), 2u) << "stopping reports nothing";
}

// A failed first attempt shows "连接失败"; the link keeps trying, and a
// server that comes up later is reached. serverConnected() keeps the first
// attempt's answer.
TEST(ServerLink, FailedFirstAttemptThenTheServerComes) {
    int port = closedPort();
    LinkRecorder recorder;
    ServerLink link(net::HostPort{"127.0.0.1", port}, recorder.callbacks(), kQuick);
    link.start();
    std::vector<S> states = recorder.waitForStates(4);
    EXPECT_EQ(states, (std::vector<S>{S::Connecting, S::Failed, S::Connecting, S::Failed}));
    EXPECT_EQ(recorder.waitForFirstAttempt(), std::vector<bool>{false});
    EXPECT_FALSE(link.sendSongRequest("t", "u"));
    EXPECT_FALSE(link.lastError().empty());

    RecordingServer server(port);
    ASSERT_TRUE(server.started());
    server.waitForClient();
    for (size_t n = 5;; ++n) {
        states = recorder.waitForStates(n);
        if (states.size() < n || states.back() == S::Connected) break;
    }
    EXPECT_EQ(states.back(), S::Connected);
    EXPECT_FALSE(link.serverConnected());
    EXPECT_TRUE(link.sendSongRequest("t", "u"));
    EXPECT_EQ(server.waitForMessages(1).size(), 1u);
}

// The server goes away: "连接断开", requests say they were not sent; it comes
// back on the same port: "连接中..", "连接成功", requests go again.
TEST(ServerLink, ReconnectsAfterTheServerRestarts) {
    auto server = std::make_unique<RecordingServer>();
    ASSERT_TRUE(server->started());
    int port = server->port();
    LinkRecorder recorder;
    ServerLink link(net::HostPort{"127.0.0.1", port}, recorder.callbacks(), kQuick);
    link.start();
    ASSERT_EQ(recorder.waitForStates(2).back(), S::Connected);
    server->waitForClient();

    server->stop();
    EXPECT_EQ(recorder.waitForStates(3).back(), S::Disconnected);
    EXPECT_FALSE(link.sendSongRequest("lost", "u"));

    server = std::make_unique<RecordingServer>(port);
    ASSERT_TRUE(server->started());
    std::vector<S> states;
    for (size_t n = 4;; ++n) {
        states = recorder.waitForStates(n);
        if (states.size() < n || states.back() == S::Connected) break;
    }
    ASSERT_EQ(states.back(), S::Connected);
    // Between the loss and the new connection: retries that fail show the
    // loss again, never "连接失败", since a connection stood.
    for (size_t i = 3; i < states.size(); ++i) {
        EXPECT_TRUE(states[i] == S::Connecting || states[i] == S::Disconnected ||
                    states[i] == S::Connected)
            << i;
    }
    EXPECT_EQ(states[states.size() - 2], S::Connecting);
    EXPECT_TRUE(link.serverConnected());
    EXPECT_TRUE(link.sendSongRequest("again", "u"));
    EXPECT_EQ(server->waitForMessages(1).at(0).at(1), "again");
}

// stop() wakes a link that waits between attempts: with an hour's wait the
// test would otherwise time out.
TEST(ServerLink, StopWakesTheWait) {
    LinkRecorder recorder;
    ServerLink link(net::HostPort{"127.0.0.1", closedPort()}, recorder.callbacks(),
                    LinkBackoff{1h, 1h});
    link.start();
    ASSERT_EQ(recorder.waitForStates(2).back(), S::Failed);
    link.stop();
    EXPECT_EQ(recorder.states().size(), 2u);
}

TEST(ServerLink, NoUsableAddressFailsOnce) {
    LinkRecorder recorder;
    ServerLink link(std::nullopt, recorder.callbacks(), kQuick);
    link.start();
    EXPECT_EQ(recorder.waitForStates(2), (std::vector<S>{S::Connecting, S::Failed}));
    EXPECT_EQ(recorder.waitForFirstAttempt(), std::vector<bool>{false});
    link.stop();
    EXPECT_EQ(recorder.states().size(), 2u);
}

TEST(LinkState, Texts) {
    const text::SystemTexts& texts = text::systemTexts();
    EXPECT_EQ(linkStateText(S::Connecting), texts.connecting);
    EXPECT_EQ(linkStateText(S::Connected), texts.connected);
    EXPECT_EQ(linkStateText(S::Failed), texts.connectFailed);
    EXPECT_EQ(linkStateText(S::Disconnected), texts.disconnected);
}

}  // namespace
}  // namespace vellora::client

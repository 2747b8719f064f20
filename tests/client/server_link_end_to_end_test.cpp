// ServerLink against the real headless vellora-server: the states pane 3
// shows, a server restart included.
#include <gtest/gtest.h>

#include <csignal>

#include "client/server_link.h"
#include "tests/client/link_recorder.h"
#include "tests/support/child_process.h"

namespace vellora::client {
namespace {

using namespace std::chrono_literals;
using S = LinkState;
using vellora::testing::ChildProcess;

// Short waits between attempts, so that the link finds the restarted server within the test's
// timeouts.
constexpr LinkBackoff kQuick{50ms, 200ms};

std::unique_ptr<ChildProcess> startServer(const std::string& port) {
    // Port "0" lets the server pick a free port, which it then reports on its "listening" line.
    auto server = std::make_unique<ChildProcess>(
        VELLORA_SERVER, std::vector<std::string>{"--headless", "--audio", "null", "--port", port,
                                                 "--library-port", "0"});
    return server;
}

// Takes the number after the first tab, as in "listening\t<port>"; stoi stops at the first
// non-digit, so any trailing text is ignored.
int portOf(const std::string& listeningLine) {
    return std::stoi(listeningLine.substr(listeningLine.find('\t') + 1));
}

// Waits until the link reports `wanted`; every state reported until then.
std::vector<S> statesUntil(LinkRecorder& recorder, S wanted) {
    std::vector<S> states;
    // Asks for one more state each round; a timeout returns fewer than n states and ends the loop
    // instead of waiting forever.
    for (size_t n = 1;; ++n) {
        states = recorder.waitForStates(n);
        if (states.size() < n || states.back() == wanted) return states;
    }
}

TEST(ServerLinkEndToEnd, ConnectsLosesTheServerAndFindsItAgain) {
    auto server = startServer("0");
    auto listening = server->waitForLine("listening\t", 10s);
    ASSERT_TRUE(listening);
    int port = portOf(*listening);

    LinkRecorder recorder;
    ServerLink link(net::HostPort{"127.0.0.1", port}, recorder.callbacks(), kQuick);
    link.start();
    EXPECT_EQ(recorder.waitForStates(2), (std::vector<S>{S::Connecting, S::Connected}));
    EXPECT_TRUE(link.serverConnected());
    EXPECT_TRUE(link.sendSongRequest("t", "http://127.0.0.1:1/none.mp3"));
    EXPECT_TRUE(server->waitForLine("queued\t", 10s));

    // SIGTERM should end the server with exit code 0.
    EXPECT_EQ(server->stop(SIGTERM, 10s), 0);
    // After Connecting and Connected, the loss shows as the third state.
    EXPECT_EQ(recorder.waitForStates(3).back(), S::Disconnected);
    // While disconnected, a request is refused rather than queued.
    EXPECT_FALSE(link.sendSongRequest("t", "u"));

    // The restarted server uses the same port, since the link still aims at it.
    server = startServer(std::to_string(port));
    ASSERT_TRUE(server->waitForLine("listening\t", 10s));
    std::vector<S> states = statesUntil(recorder, S::Connected);
    ASSERT_EQ(states.back(), S::Connected);
    // The successful attempt is announced by Connecting just before it.
    EXPECT_EQ(states[states.size() - 2], S::Connecting);
    EXPECT_TRUE(link.sendSongRequest("again", "http://127.0.0.1:1/none.mp3"));
    EXPECT_TRUE(server->waitForLine("queued\t", 10s));
    link.stop();
    EXPECT_EQ(server->stop(SIGTERM, 10s), 0);
}

// A closed port and an unresolvable .invalid host must both end the first attempt in Failed.
TEST(ServerLinkEndToEnd, FirstAttemptFails) {
    // A port nobody listens on: start a server, learn its port, stop it.
    auto probe = startServer("0");
    auto listening = probe->waitForLine("listening\t", 10s);
    ASSERT_TRUE(listening);
    int closed = portOf(*listening);
    EXPECT_EQ(probe->stop(SIGTERM, 10s), 0);

    for (const net::HostPort& address :
         {net::HostPort{"127.0.0.1", closed}, net::HostPort{"no-such-host.invalid", 8081}}) {
        SCOPED_TRACE(address.host);
        LinkRecorder recorder;
        // An hour's backoff keeps the link from retrying during the checks, so only the first
        // attempt's two states appear.
        ServerLink link(address, recorder.callbacks(), LinkBackoff{1h, 1h});
        link.start();
        EXPECT_EQ(recorder.waitForStates(2), (std::vector<S>{S::Connecting, S::Failed}));
        // The end of the first attempt is reported once, as not connected.
        EXPECT_EQ(recorder.waitForFirstAttempt(), std::vector<bool>{false});
        EXPECT_FALSE(link.serverConnected());
        EXPECT_FALSE(link.sendSongRequest("t", "u"));
    }
}

}  // namespace
}  // namespace vellora::client

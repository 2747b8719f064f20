// The transport over real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/messaging/erpc_client.h"
#include "common/messaging/erpc_server.h"
#include "common/messaging/frame_codec.h"
#include "tests/common/messaging/transport_recorder.h"

namespace asio = boost::asio;

namespace vellora::messaging {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Each test gets a started server on a port the system picks, with every server event recorded in
// serverEvents.
class TransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every client here comes from 127.0.0.1.
        ASSERT_TRUE(server.setMaxConnectionsPerAddress(0));
        // Port 0 lets the system choose a free port, and port() reads back the one assigned.
        // connectClient and rawSocket connect to it.
        ASSERT_TRUE(server.start(0, [this](const TransportEvent& e) { serverEvents.add(e); }));
        port = server.port();
    }

    // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function returning a
    // value. A failed connect still returns the client and prints errorText. events is captured by
    // reference and must outlive the client.
    std::unique_ptr<ERPCClient> connectClient(Recorder& events) {
        auto client = std::make_unique<ERPCClient>();
        EXPECT_TRUE(client->connect(port, "127.0.0.1", [&events](const ClientEvent& e) {
            events.add(e);
        })) << client->errorText();
        return client;
    }

    // A bare socket, for bytes no well-behaved client would send.
    asio::ip::tcp::socket rawSocket() {
        // A blocking connect, so rawIo never has to be run.
        asio::ip::tcp::socket s(rawIo);
        s.connect({asio::ip::address_v4::loopback(), port});
        return s;
    }

    Recorder serverEvents;  // outlives the server, whose threads write to it
    ERPCServer server;
    uint16_t port = 0;
    asio::io_context rawIo;
};

// After fifty messages the server's events must be Connected first, then the data in send order,
// all under one client id.
TEST_F(TransportTest, MessagesBothWaysInOrderWithConnectAndDisconnectEvents) {
    Recorder clientEvents;
    auto client = connectClient(clientEvents);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(client->send("m" + std::to_string(i)));
    ASSERT_TRUE(serverEvents.waitForCount(kData, 50));

    auto events = serverEvents.snapshot();
    ASSERT_EQ(events.front().kind, kConnected);
    ClientId id = events.front().client;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(events[static_cast<size_t>(i + 1)].data, "m" + std::to_string(i));
        EXPECT_EQ(events[static_cast<size_t>(i + 1)].client, id);
    }
    EXPECT_EQ(server.clients(), std::vector<ClientId>{id});

    // The std::string literal keeps the embedded zero byte, so this checks that the length is
    // carried and the message is not cut at the zero.
    ASSERT_TRUE(server.send(id, "reply\0with zero"s));
    ASSERT_TRUE(server.send(id, "second"));
    ASSERT_TRUE(clientEvents.waitForCount(kClientData, 2));
    EXPECT_EQ(clientEvents.snapshot()[0].data, "reply\0with zero"s);
    EXPECT_EQ(clientEvents.snapshot()[1].data, "second");

    // After close the last server event is Disconnected, the id leaves clients(), and sending to
    // it fails.
    client->close();
    ASSERT_TRUE(serverEvents.waitForCount(kDisconnected, 1));
    EXPECT_EQ(serverEvents.snapshot().back().kind, kDisconnected);
    EXPECT_TRUE(server.clients().empty());
    EXPECT_FALSE(server.send(id, "gone"));
    EXPECT_EQ(Recorder::count(clientEvents.snapshot(), kClientClosed), 0u);  // close() raises none
}

// The vector of Recorders is sized once at construction. Recorder holds a mutex and cannot be
// moved, so it must never grow.
TEST_F(TransportTest, HundredClientsAtOnce) {
    constexpr int kClients = 100;
    std::vector<Recorder> clientEvents(kClients);
    std::vector<std::unique_ptr<ERPCClient>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(connectClient(clientEvents[size_t(i)]));
    ASSERT_TRUE(serverEvents.waitForCount(kConnected, kClients));

    // Ids are handed out as connections are accepted, so connection order is
    // ascending id order; every connected client is listed, once.
    std::vector<ClientId> connected;
    for (const auto& e : serverEvents.snapshot()) {
        if (e.kind == kConnected) connected.push_back(e.client);
    }
    // Sorted, the Connected ids must equal server.clients(), which the test expects in ascending
    // order.
    std::sort(connected.begin(), connected.end());
    std::vector<ClientId> ids = server.clients();
    EXPECT_EQ(ids, connected);

    for (int i = 0; i < kClients; ++i) {
        // Every client sends ten copies of its own distinct text, so the check below can tell
        // whose message is whose.
        for (int k = 0; k < 10; ++k) clients[size_t(i)]->send("c" + std::to_string(i));
    }
    ASSERT_TRUE(serverEvents.waitForCount(kData, kClients * 10));
    for (ClientId id : ids) server.send(id, "to everyone");
    for (auto& events : clientEvents) ASSERT_TRUE(events.waitForCount(kClientData, 1));

    // Each connection's messages came in whole and from the right client.
    std::map<ClientId, std::string> firstData;
    for (const auto& e : serverEvents.snapshot()) {
        if (e.kind != kData) continue;
        // emplace keeps each client's first message, and every later one must equal it. A message
        // cut short or given to the wrong client would differ. kClients entries means every client
        // was heard.
        auto [it, fresh] = firstData.emplace(e.client, e.data);
        EXPECT_EQ(it->second, e.data);
    }
    EXPECT_EQ(firstData.size(), size_t(kClients));
}

// Each of the two malformed headers goes out on its own raw socket. The server must close that
// socket, seen as eof or reset on a one-byte read, while the well-behaved client keeps working.
TEST_F(TransportTest, BadFramesEndOnlyTheirConnection) {
    Recorder goodEvents;
    auto good = connectClient(goodEvents);
    for (std::string header : {"\x00\x00\x00\x00"s, "\x01\x00\x10\x00"s}) {
        auto raw = rawSocket();
        asio::write(raw, asio::buffer(header));
        char byte;
        boost::system::error_code ec;
        raw.read_some(asio::buffer(&byte, 1), ec);  // the server closes it
        EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
    }
    ASSERT_TRUE(serverEvents.waitForCount(kDisconnected, 2));
    ASSERT_TRUE(good->send("still here"));
    // The last event must be the good client's data, so it came after both disconnects.
    ASSERT_TRUE(serverEvents.waitFor([](const auto& es) {
        return !es.empty() && es.back().kind == kData && es.back().data == "still here";
    }));
    EXPECT_EQ(server.clients().size(), 1u);
}

TEST_F(TransportTest, ClientVanishingMidFrameCostsNothingElse) {
    {
        auto raw = rawSocket();
        std::string half;
        // appendFrame builds the full frame, but only its first 500 bytes are written before the
        // socket is destroyed at the end of the scope. The server must report a disconnect and no
        // data.
        appendFrame(half, std::string(1000, 'h'));
        asio::write(raw, asio::buffer(half.substr(0, 500)));
    }  // closed with half a frame sent
    ASSERT_TRUE(serverEvents.waitForCount(kDisconnected, 1));
    EXPECT_EQ(Recorder::count(serverEvents.snapshot(), kData), 0u);
    EXPECT_TRUE(server.clients().empty());
}

TEST_F(TransportTest, ConnectionsOverTheLimitAreClosedAtOnce) {
    Recorder limitedEvents;
    ERPCServer limited;
    ASSERT_TRUE(limited.setMaxConnections(2));
    ASSERT_TRUE(limited.start(0, [&](const TransportEvent& e) { limitedEvents.add(e); }));
    // A second server limited to two connections. port is pointed at it, so connectClient targets
    // it, while the fixture's server keeps running unused.
    port = limited.port();
    Recorder a, b, c;
    auto first = connectClient(a);
    auto second = connectClient(b);
    ASSERT_TRUE(limitedEvents.waitForCount(kConnected, 2));
    auto third = connectClient(c);  // TCP accepts it, then the server closes it
    // The third client sees Closed, and the limited server still lists only two clients.
    ASSERT_TRUE(c.waitForCount(kClientClosed, 1));
    EXPECT_EQ(limited.clients().size(), 2u);
    first->close();
    ASSERT_TRUE(limitedEvents.waitForCount(kDisconnected, 1));
    Recorder d;
    auto fourth = connectClient(d);
    // Closing the first frees a slot, so the fourth is admitted, making three Connected events in
    // all.
    ASSERT_TRUE(limitedEvents.waitForCount(kConnected, 3));
}

TEST_F(TransportTest, ClientThatDoesNotReadIsDisconnected) {
    auto raw = rawSocket();
    // The raw socket never reads, and its small receive buffer lets the kernel buffers fill
    // quickly.
    raw.set_option(asio::socket_base::receive_buffer_size(4096));
    ASSERT_TRUE(serverEvents.waitForCount(kConnected, 1));
    ClientId id = server.clients().front();
    std::string big(kMaxFrameLength, 'b');
    // 4 MiB of waiting messages are allowed, a little more is not; the kernel
    // buffers take some, so send until the server gives the client up.
    // The send that passes the limit is refused at once, and so is every
    // send after it, although the connection closes a moment later.
    int sent = 0;
    while (server.send(id, big) && sent < 64) ++sent;
    // sent stopping below 64 shows that the server refused a send. The refusal holds for the very
    // next send, even before the disconnect event.
    EXPECT_LT(sent, 64);
    EXPECT_FALSE(server.send(id, "x"));
    ASSERT_TRUE(serverEvents.waitForCount(kDisconnected, 1));
}

TEST_F(TransportTest, StopWithClientsConnected) {
    Recorder a, b;
    auto first = connectClient(a);
    auto second = connectClient(b);
    ASSERT_TRUE(serverEvents.waitForCount(kConnected, 2));
    // stop closes every connection: each client sees Closed, its sends fail, and clients() is
    // empty.
    server.stop();
    EXPECT_TRUE(a.waitForCount(kClientClosed, 1));
    EXPECT_TRUE(b.waitForCount(kClientClosed, 1));
    EXPECT_FALSE(first->send("after stop"));
    EXPECT_TRUE(server.clients().empty());
    EXPECT_FALSE(server.send(1, "x"));
    // Stopped servers start again.
    ASSERT_TRUE(server.start(0, [](const TransportEvent&) {}));
}

TEST_F(TransportTest, ClientEndsTheConnectionOnAnEmptyMessage) {
    asio::ip::tcp::acceptor acceptor(rawIo, {asio::ip::address_v4::loopback(), 0});
    Recorder events;
    ERPCClient client;
    // The test plays the server. The peer thread sends "hello", four zero bytes, then a frame the
    // client must never deliver, and keeps the socket open until the client ends it.
    std::thread peer([&] {
        auto s = acceptor.accept();
        std::string frames;
        appendFrame(frames, "hello");
        frames += "\x00\x00\x00\x00"s;
        appendFrame(frames, "never delivered");
        asio::write(s, asio::buffer(frames));
        char byte;
        boost::system::error_code ec;
        s.read_some(asio::buffer(&byte, 1), ec);
    });
    ASSERT_TRUE(client.connect(acceptor.local_endpoint().port(), "127.0.0.1",
                               [&](const ClientEvent& e) { events.add(e); }));
    ASSERT_TRUE(events.waitForCount(kClientClosed, 1));
    auto seen = events.snapshot();
    // Only two events arrive: "hello" and Closed. The frame after the zero bytes is not delivered.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].data, "hello");
    EXPECT_FALSE(client.send("after the end"));
    peer.join();
}

TEST_F(TransportTest, ClientConnectsByHostName) {
    // A bare system root may have no hosts file at all; then no name resolves.
    boost::system::error_code ec;
    // Resolving with an error_code reports failure instead of throwing, so the test can skip.
    asio::ip::tcp::resolver(rawIo).resolve(asio::ip::tcp::v4(), "localhost", "", ec);
    if (ec) GTEST_SKIP() << "this system cannot resolve localhost: " << ec.message();
    Recorder events;
    ERPCClient client;
    ASSERT_TRUE(client.connect(port, "localhost", [&](const ClientEvent& e) { events.add(e); }))
        << client.errorText();
    ASSERT_TRUE(client.send("by name"));
    ASSERT_TRUE(serverEvents.waitForCount(kData, 1));
}

TEST_F(TransportTest, ClientSendRulesAndFailures) {
    ERPCClient client;
    EXPECT_FALSE(client.send("before connect"));
    // 70000 is outside the TCP port range, and names under .invalid do not resolve.
    EXPECT_FALSE(client.connect(70000, "127.0.0.1", nullptr));
    EXPECT_FALSE(client.connect(port, "no-such-host.invalid", nullptr));
    EXPECT_FALSE(client.errorText().empty());

    uint16_t closedPort;
    {
        // The probe acceptor takes a free port and closes at the end of the scope, so nothing
        // listens there when connect tries it.
        asio::ip::tcp::acceptor probe(rawIo, {asio::ip::address_v4::loopback(), 0});
        closedPort = probe.local_endpoint().port();
    }
    EXPECT_FALSE(client.connect(closedPort, "127.0.0.1", nullptr));

    Recorder events;
    // An empty host reaches the local server. A second connect on the same client is refused.
    ASSERT_TRUE(client.connect(port, "", [&](const ClientEvent& e) { events.add(e); }));
    EXPECT_FALSE(client.connect(port, "", nullptr));  // one connection per client
    // An empty message and one longer than kMaxFrameLength are both refused.
    EXPECT_FALSE(client.send(""));
    EXPECT_FALSE(client.send(std::string(kMaxFrameLength + 1, 'x')));
    EXPECT_TRUE(client.send("last words"));
    client.close();  // queued messages still go out
    ASSERT_TRUE(serverEvents.waitFor([](const auto& es) {
        // Requires "last words" as the data just before the final Disconnected, which shows
        // close() sent it first.
        return !es.empty() && es.back().kind == kDisconnected && es.size() >= 3 &&
               es[es.size() - 2].data == "last words";
    }));
    EXPECT_FALSE(client.send("after close"));
}

TEST_F(TransportTest, ClientCloseLetsEveryQueuedMessageGoOut) {
    // More than the socket buffers hold, so close() finds most of it still
    // queued: a request sent just before the program ends must not be lost.
    constexpr size_t kMessages = 16;
    Recorder events;
    auto client = connectClient(events);
    // Sixteen messages of 512 KiB make 8 MiB queued before close(). All must arrive whole and in
    // order.
    for (size_t i = 0; i < kMessages; ++i) {
        ASSERT_TRUE(client->send(std::string(512 * 1024, static_cast<char>('a' + i))));
    }
    client->close();
    ASSERT_TRUE(serverEvents.waitForCount(kDisconnected, 1));
    std::vector<std::string> received;
    for (const auto& e : serverEvents.snapshot()) {
        if (e.kind == kData) received.push_back(e.data);
    }
    ASSERT_EQ(received.size(), kMessages);
    for (size_t i = 0; i < kMessages; ++i) {
        EXPECT_EQ(received[i], std::string(512 * 1024, static_cast<char>('a' + i))) << i;
    }
}

TEST_F(TransportTest, ServerStartAndLimitRules) {
    EXPECT_FALSE(server.start(0, nullptr));  // started already
    // setThreadLimits is refused once the server has started.
    EXPECT_FALSE(server.setThreadLimits(10, 50));
    EXPECT_FALSE(server.send(12345, "nobody"));

    ERPCServer other;
    // A minimum of 0 and a minimum above the maximum are refused, while equal limits are accepted.
    EXPECT_FALSE(other.setThreadLimits(0, 5));
    EXPECT_FALSE(other.setThreadLimits(6, 5));
    EXPECT_TRUE(other.setThreadLimits(2, 2));
    // -1 and 65536 are outside the port range. port is held by the fixture's server, so listening
    // there fails and errorText says "cannot listen".
    EXPECT_FALSE(other.start(-1, nullptr));
    EXPECT_FALSE(other.start(65536, nullptr));
    EXPECT_FALSE(other.start(port, nullptr));  // taken
    EXPECT_NE(other.errorText().find("cannot listen"), std::string::npos);
    EXPECT_FALSE(other.send(1, "not started"));
}

}  // namespace
}  // namespace vellora::messaging

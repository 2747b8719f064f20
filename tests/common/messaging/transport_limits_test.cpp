// The transport's bounds against clients on the network that misbehave:
// crowds from one address, frames that never finish. Real sockets on
// 127.0.0.0/8, small numbers, short limits. (A full descriptor table is
// tried on the real server, in a process of its own: headless_server_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/messaging/erpc_server.h"
#include "common/messaging/frame_codec.h"
#include "tests/common/messaging/transport_recorder.h"

namespace asio = boost::asio;

namespace vellora::messaging {
namespace {

using namespace std::chrono_literals;

// Notices recorded from the transport's threads.
struct Notices {
    void add(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class TransportLimitsTest : public ::testing::Test {
  protected:
    void start() {
        ASSERT_TRUE(
            server.setNoticeHandler([this](const std::string& line) { notices.add(line); }));
        ASSERT_TRUE(server.start(0, [this](const TransportEvent& e) { events.add(e); }));
    }

    // A bare socket connected from `source` (an address of 127.0.0.0/8).
    asio::ip::tcp::socket connectFrom(const char* source) {
        asio::ip::tcp::socket s(io);
        s.open(asio::ip::tcp::v4());
        s.bind({asio::ip::make_address_v4(source), 0});
        s.connect({asio::ip::address_v4::loopback(), server.port()});
        return s;
    }

    // Whether the server has closed `s`: a read ends with end of file (or a
    // reset) instead of timing out.
    static bool closedByServer(asio::ip::tcp::socket& s) {
        timeval wait{10, 0};
        setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte;
        boost::system::error_code ec;
        s.read_some(asio::buffer(&byte, 1), ec);
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }

    // A frame of `length` payload bytes; unfinishedFrame() is its first
    // `bytes`, finishFrame() the rest.
    static std::string frameOf(size_t length) {
        std::string frame;
        appendFrame(frame, std::string(length, 'u'));
        return frame;
    }
    static std::string unfinishedFrame(size_t bytes, size_t length = kMaxFrameLength) {
        return frameOf(length).substr(0, bytes);
    }
    static std::string finishFrame(size_t sent, size_t length) {
        return frameOf(length).substr(sent);
    }

    Recorder events;
    Notices notices;
    ERPCServer server;
    asio::io_context io;
};

TEST_F(TransportLimitsTest, OneAddressCannotTakeEverySlot) {
    ASSERT_TRUE(server.setMaxConnectionsPerAddress(3));
    start();
    std::vector<asio::ip::tcp::socket> crowd;
    for (int i = 0; i < 3; ++i) crowd.push_back(connectFrom("127.0.0.1"));
    ASSERT_TRUE(events.waitForCount(kConnected, 3));

    auto fourth = connectFrom("127.0.0.1");
    auto fifth = connectFrom("127.0.0.1");
    EXPECT_TRUE(closedByServer(fourth));
    EXPECT_TRUE(closedByServer(fifth));
    // Another machine is still welcome.
    auto neighbour = connectFrom("127.0.0.2");
    ASSERT_TRUE(events.waitForCount(kConnected, 4));
    EXPECT_EQ(server.clients().size(), 4u);

    // One line for the refusals from that address, not one per connection.
    auto lines = notices.snapshot();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused a connection from 127.0.0.1"), std::string::npos) << lines[0];

    // A slot freed is a slot for that address again.
    crowd.pop_back();
    ASSERT_TRUE(events.waitForCount(kDisconnected, 1));
    auto again = connectFrom("127.0.0.1");
    EXPECT_TRUE(events.waitForCount(kConnected, 5));
}

TEST_F(TransportLimitsTest, AFrameMustFinishInTime) {
    ASSERT_TRUE(server.setFrameDeadline(300ms));
    start();
    auto slow = connectFrom("127.0.0.1");
    auto steady = connectFrom("127.0.0.1");
    asio::write(slow, asio::buffer(unfinishedFrame(1000)));
    // Whole frames, however slowly they come, are never late.
    for (int i = 0; i < 4; ++i) {
        std::string frame;
        appendFrame(frame, "tick");
        asio::write(steady, asio::buffer(frame));
        std::this_thread::sleep_for(150ms);
    }
    EXPECT_TRUE(closedByServer(slow));
    ASSERT_TRUE(events.waitForCount(kData, 4));
    EXPECT_EQ(server.clients().size(), 1u);
    auto lines = notices.snapshot();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("did not arrive whole in time"), std::string::npos) << lines[0];
}

TEST_F(TransportLimitsTest, UnfinishedFramesHaveOneBudgetAndTheOldestGoFirst) {
    ASSERT_TRUE(server.setUnfinishedFrameBudget(10'000));
    start();
    std::vector<asio::ip::tcp::socket> senders;
    for (int i = 0; i < 3; ++i) {
        senders.push_back(connectFrom("127.0.0.1"));
        asio::write(senders.back(), asio::buffer(unfinishedFrame(4'000, 6'000)));
        // Each frame older than the next, as the server sees them.
        std::this_thread::sleep_for(50ms);
    }
    // 12,000 bytes held against 10,000: the first sender's frame goes.
    EXPECT_TRUE(closedByServer(senders[0]));
    ASSERT_TRUE(events.waitForCount(kDisconnected, 1));
    EXPECT_EQ(server.clients().size(), 2u);
    // The others finish their frames within the budget and are heard.
    asio::write(senders[1], asio::buffer(finishFrame(4'000, 6'000)));
    asio::write(senders[2], asio::buffer(finishFrame(4'000, 6'000)));
    ASSERT_TRUE(events.waitForCount(kData, 2));
}

// Reads `count` whole frames from `s`, each with its header, as sent.
std::vector<std::string> readFrames(asio::ip::tcp::socket& s, size_t count) {
    std::vector<std::string> frames;
    boost::system::error_code ec;
    for (size_t i = 0; i < count && !ec; ++i) {
        std::string frame(kFrameHeaderLength, '\0');
        asio::read(s, asio::buffer(frame), ec);
        uint32_t length = 0;
        for (size_t k = 0; k < kFrameHeaderLength; ++k) {
            length |= uint32_t(static_cast<unsigned char>(frame[k])) << (8 * k);
        }
        frame.resize(kFrameHeaderLength + length);
        asio::read(s, asio::buffer(frame.data() + kFrameHeaderLength, length), ec);
        if (!ec) frames.push_back(std::move(frame));
    }
    return frames;
}

// A crowd of several shares of a broadcast, written on several threads:
// every client gets every frame of successive broadcasts, byte for byte and
// in the order they were made.
TEST_F(TransportLimitsTest, ACrowdGetsEveryBroadcastInOrder) {
    start();
    constexpr size_t kClients = 2 * ERPCServer::kBroadcastShare + 1;
    std::vector<asio::ip::tcp::socket> crowd;
    for (size_t i = 0; i < kClients; ++i) {
        std::string source = "127.2." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
        crowd.push_back(connectFrom(source.c_str()));
    }
    ASSERT_TRUE(events.waitForCount(kConnected, kClients));
    std::vector<std::string> sent;
    for (int k = 0; k < 10; ++k) {
        SharedFrame frame = makeSharedFrame("announcement " + std::to_string(k));
        ASSERT_TRUE(frame);
        server.broadcast(frame);
        sent.push_back(*frame);
    }
    for (auto& s : crowd) ASSERT_EQ(readFrames(s, sent.size()), sent);
    EXPECT_FALSE(makeSharedFrame(""));
    EXPECT_FALSE(makeSharedFrame(std::string(kMaxFrameLength + 1, 'x')));
}

// Broadcasts share one buffer, and the per-client bound still holds: a client
// that does not read is dropped once it holds too much, while the others get
// every frame whole.
TEST_F(TransportLimitsTest, ABroadcastDropsAClientThatDoesNotReadAndServesTheOthers) {
    start();
    auto stalled = connectFrom("127.0.0.1");
    stalled.set_option(asio::socket_base::receive_buffer_size(4096));
    std::vector<asio::ip::tcp::socket> readers;
    for (const char* source : {"127.0.0.2", "127.0.0.3"}) readers.push_back(connectFrom(source));
    ASSERT_TRUE(events.waitForCount(kConnected, 3));
    // More than the per-client bound and what the kernel buffers hold.
    constexpr size_t kFrames = 12;
    std::vector<std::string> got[2];
    std::vector<std::thread> reading;
    for (size_t r = 0; r < readers.size(); ++r) {
        reading.emplace_back([&, r] { got[r] = readFrames(readers[r], kFrames); });
    }
    std::vector<std::string> sent;
    for (size_t k = 0; k < kFrames; ++k) {
        SharedFrame frame = makeSharedFrame(std::string(kMaxFrameLength, char('a' + k)));
        server.broadcast(frame);
        sent.push_back(*frame);
    }
    for (auto& t : reading) t.join();
    EXPECT_EQ(got[0], sent);
    EXPECT_EQ(got[1], sent);
    ASSERT_TRUE(events.waitForCount(kDisconnected, 1));
    EXPECT_EQ(server.clients().size(), 2u);
    auto lines = notices.snapshot();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("did not read what it was sent") != std::string::npos;
    }));
}

}  // namespace
}  // namespace vellora::messaging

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

TEST_F(TransportLimitsTest, OneBroadcastFrameServesEveryClient) {
    start();
    auto first = connectFrom("127.0.0.1");
    auto second = connectFrom("127.0.0.2");
    ASSERT_TRUE(events.waitForCount(kConnected, 2));
    SharedFrame frame = makeSharedFrame("announcement");
    ASSERT_TRUE(frame);
    for (ClientId id : server.clients()) EXPECT_TRUE(server.sendFrame(id, frame));
    for (auto* s : {&first, &second}) {
        std::string got(frame->size(), '\0');
        asio::read(*s, asio::buffer(got));
        EXPECT_EQ(got, *frame);
    }
    EXPECT_FALSE(makeSharedFrame(""));
    EXPECT_FALSE(makeSharedFrame(std::string(kMaxFrameLength + 1, 'x')));
}

}  // namespace
}  // namespace vellora::messaging

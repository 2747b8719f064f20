// The library service on an untrusted LAN: idle and slow connections neither
// hold up a search nor stay for ever, the connection limits close what is
// over them, and a player that stops reading a song is let go. Deadlines are
// shortened for the test; the waits below are hang guards, not timings.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/base/unique_fd.h"
#include "library/demo/tone_wav.h"
#include "library/library_service.h"
#include "library/search_reply.h"
#include "library/song_id.h"
#include "tests/library/running_io.h"
#include "tests/support/temp_folder.h"

namespace vellora::library {
namespace {

using vellora::testing::TempFolder;
using namespace std::chrono_literals;

// The upper bound on any single wait, so a service that never answers or closes fails the test
// instead of hanging it.
constexpr auto kHangGuard = 5s;

// A raw TCP connection to the service from a chosen loopback address.
class RawConnection {
  public:
    // The local side is bound to `from` before connecting, so a test can appear as different
    // clients from 127.0.0.x. connected_ stays false if either step fails.
    RawConnection(int port, const char* from = "127.0.0.1") {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port));
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The && means connect is tried only when bind succeeded.
        connected_ =
            ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            ::connect(socket_.get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        // MSG_NOSIGNAL keeps a send on a connection the service has closed from raising SIGPIPE in
        // the test process. A partial send counts as a failure.
        return ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // A small receive buffer lets the kernel hold only a little of an unread reply, so the
    // service's sends stall sooner.
    void setReceiveBuffer(int bytes) {
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    // Reads until the service ends the connection (true) or nothing comes
    // for `quiet` (false); what was read is added to received().
    bool readUntilClosed(std::chrono::milliseconds quiet) {
        char buffer[65536];
        while (true) {
            pollfd ready{socket_.get(), POLLIN, 0};
            // A result of 0 means `quiet` passed with nothing to read. An error is also reported
            // as "not closed".
            if (::poll(&ready, 1, static_cast<int>(quiet.count())) <= 0) return false;
            ssize_t got = ::recv(socket_.get(), buffer, sizeof buffer, 0);
            // A recv of 0 is an orderly close, and an error such as a reset is also counted as
            // closed.
            if (got <= 0) return true;
            received_ += static_cast<size_t>(got);
        }
    }
    size_t received() const { return received_; }

  private:
    UniqueFd socket_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    bool connected_ = false;
    size_t received_ = 0;
};

class LibraryHttpLimitsTest : public ::testing::Test {
  protected:
    // Writes one 0.3-second tone so a search for "morning" has a hit, then sets the limits and the
    // listener and starts the service on port 0. The system picks a free port, and port() reads it
    // back.
    void start(const HttpLimits& limits) {
        ASSERT_TRUE(writeToneWav(folder_.path() / "Morning Tide.wav",
                                 {.seconds = 0.3, .title = "Morning Tide", .artist = "Lanterns"}));
        service_.setHttpLimits(limits);
        // Notices may arrive on another thread than the test's, so they are collected under
        // mutex_.
        service_.setNoticeListener([this](const std::string& notice) {
            std::lock_guard lock(mutex_);
            notices_.push_back(notice);
        });
        ASSERT_TRUE(service_.start(folder_.path(), "127.0.0.1", 0)) << service_.errorText();
    }

    // A search from its own connection, bounded by the hang guard.
    httplib::Result search(const char* from = "127.0.0.1") {
        // set_interface binds the client's local address, so a search can come from a chosen
        // 127.0.0.x.
        httplib::Client client("127.0.0.1", service_.port());
        client.set_interface(from);
        client.set_connection_timeout(kHangGuard);
        client.set_read_timeout(kHangGuard);
        return client.Post("/music/so/", "input=morning&page=1",
                           "application/x-www-form-urlencoded");
    }

    // Returns a copy taken under the lock, so the caller reads it without holding mutex_.
    std::vector<std::string> notices() {
        std::lock_guard lock(mutex_);
        return notices_;
    }

    TempFolder folder_;
    std::mutex mutex_;  // guards notices_
    std::vector<std::string> notices_;
    // io_ is declared before service_, so the context exists when the service is built. Because
    // members are destroyed in reverse order, the service is destroyed before the context.
    RunningIo io_;
    LibraryService service_{io_.context()};
};

// Fifty silent connections and ten that send a partial head and keep adding header lines must not
// stop three searches from being answered.
TEST_F(LibraryHttpLimitsTest, IdleAndSlowConnectionsDoNotHoldUpASearch) {
    HttpLimits limits;
    limits.maxConnectionsPerAddress = 0;  // all of them come from 127.0.0.1
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> idle, slow;
    for (int i = 0; i < 50; ++i) {
        idle.push_back(std::make_unique<RawConnection>(service_.port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    for (int i = 0; i < 10; ++i) {
        slow.push_back(std::make_unique<RawConnection>(service_.port()));
        ASSERT_TRUE(slow.back()->connected());
        ASSERT_TRUE(slow.back()->send("POST /music/so/ HTTP/1.1\r\nHost: x\r\n"));
    }
    for (int round = 0; round < 3; ++round) {
        httplib::Result result = search();
        ASSERT_TRUE(result) << "round " << round;
        EXPECT_EQ(result->status, 200);
        EXPECT_NE(result->body.find("Morning Tide"), std::string::npos);
        // One more header line per round keeps each slow request alive and never completes its
        // head.
        for (auto& connection : slow) connection->send("X-Slow: a header line\r\n");
    }
}

// With all three deadlines at 300 ms, each kind of stalled connection must be closed by the
// service well within the hang guard.
TEST_F(LibraryHttpLimitsTest, RequestsThatTakeTooLongAreClosed) {
    HttpLimits limits;
    limits.idleTimeout = 300ms;
    limits.headTimeout = 300ms;
    limits.bodyTimeout = 300ms;
    start(limits);
    struct Case {
        const char* name;
        std::string begin;  // sent at once
        std::string drip;   // then every 50 ms
    } cases[] = {
        {"idle", "", ""},
        {"head line by line", "GET /music/so/ HTTP/1.1\r\n", "X-Slow: line\r\n"},
        {"body byte by byte", "POST /music/so/ HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n",
         "a"},
    };
    for (const Case& c : cases) {
        RawConnection connection(service_.port());
        ASSERT_TRUE(connection.connected()) << c.name;
        ASSERT_TRUE(connection.send(c.begin)) << c.name;
        bool closed = false;
        auto guard = std::chrono::steady_clock::now() + kHangGuard;
        // The drip goes out every 50 ms, far more often than the 300 ms deadlines. So in the head
        // and body cases it is the total time taken, not silence, that has to end the connection.
        while (!closed && std::chrono::steady_clock::now() < guard) {
            if (!c.drip.empty()) connection.send(c.drip);
            closed = connection.readUntilClosed(50ms);
        }
        EXPECT_TRUE(closed) << c.name << ": still open";
    }
    // The service still answers a search once the stalled connections are gone.
    httplib::Result result = search();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
}

TEST_F(LibraryHttpLimitsTest, ConnectionsOverALimitAreClosedAtOnceAndTold) {
    struct Case {
        const char* name;
        size_t total, perAddress;
        const char* overFrom;   // the connection over the limit
        const char* stillFrom;  // an address that is still served
    } cases[] = {
        {"total", 3, 0, "127.0.0.2", nullptr},
        {"per address", 100, 3, "127.0.0.1", "127.0.0.2"},
    };
    // Each case runs its own service on the shared io context, so limits and notices start fresh.
    for (const Case& c : cases) {
        TempFolder folder;
        ASSERT_TRUE(writeToneWav(folder.path() / "Morning Tide.wav",
                                 {.seconds = 0.3, .title = "Morning Tide"}));
        std::mutex mutex;
        std::vector<std::string> told;
        LibraryService service(io_.context());
        HttpLimits limits;
        limits.maxConnections = c.total;
        limits.maxConnectionsPerAddress = c.perAddress;
        service.setHttpLimits(limits);
        service.setNoticeListener([&](const std::string& notice) {
            std::lock_guard lock(mutex);
            told.push_back(notice);
        });
        ASSERT_TRUE(service.start(folder.path(), "127.0.0.1", 0)) << service.errorText();

        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<RawConnection>(service.port()));
            ASSERT_TRUE(held.back()->connected());
        }
        // The held ones are accepted before the next is: each answers a
        // request, so each was admitted.
        for (auto& connection : held) {
            // A request for an unknown path is enough: any reply shows that the connection was
            // admitted before the over-limit one is opened.
            ASSERT_TRUE(connection->send("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n"));
        }
        for (auto& connection : held) {
            // False here means the connection stayed open after its reply for 200 ms of quiet. It
            // still counts toward the limit.
            EXPECT_FALSE(connection->readUntilClosed(200ms)) << c.name;
            EXPECT_GT(connection->received(), 0u) << c.name;
        }

        // The kernel accepts the extra connection, so connect succeeds. The service must then
        // close it without sending a single byte.
        RawConnection over(service.port(), c.overFrom);
        ASSERT_TRUE(over.connected());
        EXPECT_TRUE(over.readUntilClosed(kHangGuard)) << c.name << ": over the limit, still open";
        EXPECT_EQ(over.received(), 0u) << c.name;
        if (c.stillFrom) {
            httplib::Client client("127.0.0.1", service.port());
            client.set_interface(c.stillFrom);
            client.set_read_timeout(kHangGuard);
            httplib::Result result = client.Post("/music/so/", "input=morning&page=1",
                                                 "application/x-www-form-urlencoded");
            ASSERT_TRUE(result) << c.name;
            EXPECT_EQ(result->status, 200) << c.name;
        }
        // The service is stopped before `told` is read. Exactly one notice is expected, counting
        // one refusal and naming the refused address.
        service.stop();
        std::lock_guard lock(mutex);
        ASSERT_EQ(told.size(), 1u) << c.name;
        EXPECT_NE(told[0].find("refused 1 connection"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find(c.overFrom), std::string::npos) << told[0];
    }
}

TEST_F(LibraryHttpLimitsTest, APlayerThatStopsReadingIsLetGo) {
    HttpLimits limits;
    limits.sendStallTimeout = 300ms;
    // The song is 32 MiB, far more than the 16 KiB receive buffer and the socket buffers can hold.
    // The service's sends therefore block while the player reads nothing.
    const size_t songSize = 32 << 20;
    folder_.write("Big Song.wav", std::string(songSize, 'x'));  // named by its file name
    start(limits);
    // The path is built the way the search reply's url is: prefix, id from the file name,
    // extension.
    std::string path = std::string(kSongPathPrefix) + songIdFor("Big Song.wav") + ".wav";

    RawConnection player(service_.port());
    player.setReceiveBuffer(16 * 1024);
    ASSERT_TRUE(player.connected());
    ASSERT_TRUE(player.send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Reads nothing for well over the stall time-out, then all there is.
    std::this_thread::sleep_for(1500ms);
    // After 1.5 s without reading, against a 300 ms stall time-out, reading now ends with the
    // service closing the connection, having sent less than the whole file.
    EXPECT_TRUE(player.readUntilClosed(kHangGuard));
    EXPECT_LT(player.received(), songSize);
    // The service remains usable after letting the player go.
    EXPECT_EQ(search()->status, 200);
}

}  // namespace
}  // namespace vellora::library

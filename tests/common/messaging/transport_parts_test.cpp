// The transport's bookkeeping parts on their own: admission, notice
// limiting, the budget of unfinished frames, keepalive.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/base/unique_fd.h"
#include "common/messaging/admission.h"
#include "common/messaging/notice_limiter.h"
#include "common/messaging/unfinished_frames.h"
#include "common/net/keepalive.h"

namespace vellora::messaging {
namespace {

using namespace std::chrono_literals;
using Verdict = Admission::Verdict;

// Admission(3, 2) acts as a total of three with two per address. "a" gets two and its third is
// refused per address. "b" brings the total to three, so "c" hits the total. Releasing one "a"
// drops open() to 2 and lets "c" in.
TEST(Admission, TotalAndPerAddressLimits) {
    Admission admission(3, 2);
    EXPECT_EQ(admission.admit("a"), Verdict::Admitted);
    EXPECT_EQ(admission.admit("a"), Verdict::Admitted);
    EXPECT_EQ(admission.admit("a"), Verdict::TooManyFromAddress);
    EXPECT_EQ(admission.admit("b"), Verdict::Admitted);
    EXPECT_EQ(admission.admit("c"), Verdict::TooManyConnections);
    admission.release("a");
    EXPECT_EQ(admission.open(), 2u);
    EXPECT_EQ(admission.admit("c"), Verdict::Admitted);
    admission.release("nobody");  // never admitted: changes nothing
    EXPECT_EQ(admission.open(), 3u);

    // A per-address limit of 0 lifts that limit here: one address takes all 100 slots of the
    // total.
    Admission unlimited(100, 0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(unlimited.admit("a"), Verdict::Admitted);
}

// admit returns 0 for a key's first notice and nullopt within the following minute. The first
// admit after the minute returns how many were held back, here the ones at 1s and 59s, so 2.
TEST(NoticeLimiter, OncePerKeyPerMinuteCountingTheRest) {
    NoticeLimiter limiter;
    auto t0 = NoticeLimiter::Clock::now();
    EXPECT_EQ(limiter.admit("a", t0), 0u);
    EXPECT_EQ(limiter.admit("a", t0 + 1s), std::nullopt);
    EXPECT_EQ(limiter.admit("a", t0 + 59s), std::nullopt);
    EXPECT_EQ(limiter.admit("b", t0 + 59s), 0u);  // keys are independent
    EXPECT_EQ(limiter.admit("a", t0 + 61s), 2u);  // two held back meanwhile
    EXPECT_EQ(limiter.admit("a", t0 + 62s), std::nullopt);
}

TEST(NoticeLimiter, ManyKeysStayBounded) {
    NoticeLimiter limiter;
    auto t0 = NoticeLimiter::Clock::now();
    // Filling kMaxKeys distinct keys at t0 makes a new key be refused rather than tracked.
    for (size_t i = 0; i < NoticeLimiter::kMaxKeys; ++i) {
        EXPECT_EQ(limiter.admit(std::to_string(i), t0), 0u);
    }
    EXPECT_EQ(limiter.admit("one too many", t0), std::nullopt);
    // Once the old keys are quiet for a minute, they make room.
    EXPECT_EQ(limiter.admit("later", t0 + 61s), 0u);
}

TEST(UnfinishedFrames, OldestGoFirstUntilTheBudgetHolds) {
    UnfinishedFrames frames(100);
    auto t0 = UnfinishedFrames::Clock::now();
    EXPECT_TRUE(frames.update(1, 40, t0).empty());
    EXPECT_TRUE(frames.update(2, 40, t0 + 1s).empty());
    EXPECT_TRUE(frames.update(1, 50, t0).empty());  // the same frame grows: 90
    // The budget is 100. Updating an id replaces its size, so frame 1 at 50 plus frame 2 at 40
    // makes 90. Frame 3 at 70 brings it to 160, and the oldest by time go first: 1 (t0), then 2
    // (t0+1s), leaving 70.
    EXPECT_EQ(frames.update(3, 70, t0 + 2s), (std::vector<ClientId>{1, 2}));
    EXPECT_EQ(frames.total(), 70u);
    // A size of 0 removes the frame from the total.
    EXPECT_TRUE(frames.update(3, 0, t0 + 2s).empty());  // finished
    EXPECT_EQ(frames.total(), 0u);
    // A single frame over the budget is its own victim.
    EXPECT_EQ(frames.update(4, 101, t0), (std::vector<ClientId>{4}));
    EXPECT_EQ(frames.total(), 0u);
}

TEST(Keepalive, ProbesAfterAMinuteOfSilence) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(socket);
    net::enableKeepalive(socket.get());
    // Reads an option back with getsockopt. A failed call leaves value at 0, which fails every
    // expectation below.
    auto option = [&](int level, int name) {
        int value = 0;
        socklen_t size = sizeof value;
        getsockopt(socket.get(), level, name, &value, &size);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    // Probing starts after 60 idle seconds, with up to 3 probes 10 seconds apart.
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
}

}  // namespace
}  // namespace vellora::messaging

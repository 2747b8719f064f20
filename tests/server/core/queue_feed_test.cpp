// QueueFeed: transport threads change the queue while a stub main thread
// keeps the feed's rows, as the window's queue model does.
#include "server/core/queue_feed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/text/system_texts.h"
#include "tests/support/stub_main_thread.h"

namespace vellora::server {
namespace {

// The main thread's side: the feed, made and used only there, drained at
// each wake as QueueModel drains it.
class MainSide {
  public:
    explicit MainSide(RequestQueue& queue) {
        main_.runAndWait([&] {
            feed_ = std::make_unique<QueueFeed>(queue, [this] {
                main_.post([this] {
                    EXPECT_TRUE(main_.onThisThread());
                    if (!feed_) return;  // as Qt drops the events of a dead model
                    for (const QueueChange& change : feed_->takeChanges()) {
                        if (!feed_->apply(change)) ++ignored_;
                    }
                });
            });
        });
    }
    ~MainSide() {
        main_.runAndWait([this] { feed_.reset(); });
    }
    // The feed's rows once every wake so far has been answered.
    std::vector<QueueRow> rows() {
        std::vector<QueueRow> rows;
        main_.runAndWait([&] { rows.assign(feed_->rows().begin(), feed_->rows().end()); });
        return rows;
    }
    int ignored() {
        int count = 0;
        main_.runAndWait([&] { count = ignored_; });
        return count;
    }

  private:
    testing::StubMainThread main_;
    std::unique_ptr<QueueFeed> feed_;
    int ignored_ = 0;  // main thread
};

struct Traffic {
    const char* name;
    bool removals;    // a scheduler thread removes the head and marks rows
    bool removeAlls;  // and now and then removes every row
};

void PrintTo(const Traffic& traffic, std::ostream* out) {
    *out << traffic.name;
}

class QueueFeedTraffic : public ::testing::TestWithParam<Traffic> {};

// Eight transport threads append while the feed is made on the main thread
// and while other changes run: the feed ends with the queue's rows exactly,
// and with appends alone every request is there once, in each client's order.
TEST_P(QueueFeedTraffic, TheMainThreadEndsWithTheQueuesRows) {
    constexpr int kClients = 8;
    constexpr int kRequests = 400;
    const Traffic traffic = GetParam();
    RequestQueue queue;
    queue.appendRow("before", "0", "u");

    std::atomic<int> started{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            ++started;
            for (int i = 0; i < kRequests; ++i) {
                (void)queue.appendRow(std::to_string(c), std::to_string(i), "u");
            }
        });
    }
    std::atomic<bool> stop{false};
    std::thread scheduler;
    if (traffic.removals) {
        scheduler = std::thread([&] {
            for (int round = 0; !stop.load(); ++round) {
                queue.setCell(0, kColumnState, text::systemTexts().playing);
                queue.removeRow(0);
                if (traffic.removeAlls && round % 50 == 49) queue.removeAll();
                std::this_thread::yield();
            }
        });
    }
    while (started.load() < kClients / 2) std::this_thread::yield();
    MainSide main(queue);  // made while requests arrive

    for (std::thread& client : clients) client.join();
    stop = true;
    if (scheduler.joinable()) scheduler.join();

    std::vector<QueueRow> rows = main.rows();
    EXPECT_EQ(rows, queue.snapshot());
    EXPECT_EQ(main.ignored(), 0);
    if (traffic.removals) return;
    ASSERT_EQ(rows.size(), size_t{kClients * kRequests + 1});
    std::vector<int> next(kClients, 0);
    for (size_t r = 1; r < rows.size(); ++r) {
        int client = std::stoi(rows[r][kColumnRequester]);
        EXPECT_EQ(rows[r][kColumnTitle], std::to_string(next[static_cast<size_t>(client)]++));
        EXPECT_EQ(rows[r][kColumnNumber], std::to_string(r + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Traffic, QueueFeedTraffic,
                         ::testing::Values(Traffic{"appends", false, false},
                                           Traffic{"removals", true, false},
                                           Traffic{"removeAll", true, true}),
                         [](const ::testing::TestParamInfo<Traffic>& param) {
                             return std::string(param.param.name);
                         });

// A view may go before the queue: its feed then neither wakes nor keeps
// anything, while the queue goes on.
TEST(QueueFeed, AFeedGoneHearsNothingMore) {
    RequestQueue queue;
    std::atomic<int> wakes{0};
    auto feed = std::make_unique<QueueFeed>(queue, [&] { ++wakes; });
    queue.appendRow("a", "1", "u");
    EXPECT_EQ(wakes.load(), 1);
    feed.reset();
    std::thread client([&] {
        for (int i = 0; i < 100; ++i) (void)queue.appendRow("a", std::to_string(i), "u");
    });
    client.join();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(queue.rowCount(), 101);
}

// Changes that name rows the feed does not hold leave it as it is.
TEST(QueueFeed, ChangesOfRowsNotHeldAreIgnored) {
    RequestQueue queue;
    QueueFeed feed(queue, [] {});
    queue.appendRow("a", "1", "u");
    for (const QueueChange& change : feed.takeChanges()) EXPECT_TRUE(feed.apply(change));
    for (const QueueChange& change :
         {QueueChange{QueueChange::Kind::RowRemoved, 1, -1, {}},
          QueueChange{QueueChange::Kind::RowRemoved, -1, -1, {}},
          QueueChange{QueueChange::Kind::CellChanged, 1, kColumnState, {}},
          QueueChange{QueueChange::Kind::CellChanged, 0, kQueueColumnCount, {}}}) {
        EXPECT_FALSE(feed.applies(change));
        EXPECT_FALSE(feed.apply(change));
    }
    ASSERT_EQ(feed.rows().size(), 1u);
    EXPECT_EQ(feed.rows()[0], queue.snapshot()[0]);
}

}  // namespace
}  // namespace vellora::server

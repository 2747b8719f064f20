// OwnerInbox with real threads handing items to a stub main thread.
#include "common/base/owner_inbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/stub_main_thread.h"

namespace vellora {
namespace {

struct Item {
    int producer;
    int sequence;
};

// Every item reaches the owner once, each producer's in the order put: no
// item is left waiting without a wake on its way.
TEST(OwnerInbox, ProducersHandEveryItemOnceAndInOrder) {
    constexpr int kProducers = 8;
    constexpr int kItems = 2000;
    testing::StubMainThread main;
    std::vector<std::vector<int>> seen(kProducers);  // main thread only
    std::atomic<int> wakes{0};
    std::unique_ptr<OwnerInbox<Item>> inbox;
    inbox = std::make_unique<OwnerInbox<Item>>([&] {
        ++wakes;
        main.post([&] {
            for (const Item& item : inbox->take()) {
                seen[static_cast<size_t>(item.producer)].push_back(item.sequence);
            }
        });
    });

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kItems; ++i) inbox->put({p, i});
        });
    }
    for (std::thread& producer : producers) producer.join();
    main.runAndWait([] {});  // the last wake's call has run

    for (int p = 0; p < kProducers; ++p) {
        const std::vector<int>& got = seen[static_cast<size_t>(p)];
        ASSERT_EQ(got.size(), size_t{kItems}) << "producer " << p;
        for (int i = 0; i < kItems; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i);
    }
    EXPECT_GE(wakes.load(), 1);
    EXPECT_LE(wakes.load(), kProducers * kItems);
    main.runAndWait([&] { EXPECT_TRUE(inbox->take().empty()); });
}

// After close() has returned no wake runs, so the owner may go while
// producers still put.
TEST(OwnerInbox, CloseEndsTheWakes) {
    std::atomic<bool> closed{false};
    std::atomic<int> wakesAfterClose{0};
    OwnerInbox<int> inbox([&] {
        if (closed.load()) ++wakesAfterClose;
    });
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        for (int i = 0; !stop.load(); ++i) inbox.put(i);
    });
    while (inbox.take().empty()) std::this_thread::yield();
    inbox.close();
    closed = true;
    for (int i = 0; i < 1000; ++i) inbox.put(i);
    stop = true;
    producer.join();
    EXPECT_EQ(wakesAfterClose.load(), 0);
    EXPECT_TRUE(inbox.take().empty());
}

}  // namespace
}  // namespace vellora

// CoverCache: covers fetched on the cache's worker and delivered to the
// owner, here the test's thread, which waits for the wake where a window
// waits for its posted event.
#include "common/search/cover_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellora::search {
namespace {

using namespace std::chrono_literals;

// The fetch function and the wake, recorded; fetches wait while the gate is
// shut, so that a test can ask while a fetch is under way.
class FakeLan {
  public:
    explicit FakeLan(std::map<std::string, std::string> pictures)
        : pictures_(std::move(pictures)) {}

    CoverCache::Fetch fetch() {
        return [this](const std::string& url) {
            std::unique_lock lock(mutex_);
            fetched_.push_back(url);
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
            auto found = pictures_.find(url);
            return found == pictures_.end() ? std::string() : found->second;
        };
    }
    std::function<void()> wake() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++wakes_;
            changed_.notify_all();
        };
    }
    void setOpen(bool open) {
        std::lock_guard lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }
    // Waits for the wake, then delivers as the owner, until `count`
    // addresses were answered; returns them.
    std::vector<std::string> deliverAnswers(CoverCache& cache, size_t count) {
        std::vector<std::string> answered;
        while (answered.size() < count) {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, 10s, [this] { return wakes_ > 0; })) break;
            wakes_ = 0;
            lock.unlock();
            for (std::string& url : cache.deliver()) answered.push_back(std::move(url));
        }
        return answered;
    }
    bool waitForFetches(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return fetched_.size() >= count; });
    }
    std::vector<std::string> fetched() {
        std::lock_guard lock(mutex_);
        return fetched_;
    }

  private:
    const std::map<std::string, std::string> pictures_;
    std::mutex mutex_;  // guards fetched_, wakes_ and open_
    std::condition_variable changed_;
    std::vector<std::string> fetched_;
    int wakes_ = 0;
    bool open_ = true;
};

TEST(CoverCache, FetchesEachAddressOnceAndKeepsFailuresAsNoPicture) {
    FakeLan lan({{"http://h/pic/a.jpg", "JPEG a"}, {"http://h/pic/b.png", "PNG b"}});
    CoverCache cache(8, lan.fetch(), lan.wake());
    EXPECT_EQ(cache.cover(""), nullptr);  // a song without a cover
    for (const char* url : {"http://h/pic/a.jpg", "http://h/pic/b.png", "http://h/pic/gone.jpg"}) {
        EXPECT_EQ(cache.cover(url), nullptr) << url;
    }
    EXPECT_EQ(cache.cover("http://h/pic/a.jpg"), nullptr);  // still on its way
    EXPECT_EQ(lan.deliverAnswers(cache, 3),
              (std::vector<std::string>{"http://h/pic/a.jpg", "http://h/pic/b.png",
                                        "http://h/pic/gone.jpg"}));

    struct Case {
        const char* url;
        std::string bytes;
    } cases[] = {
        {"http://h/pic/a.jpg", "JPEG a"},
        {"http://h/pic/b.png", "PNG b"},
        {"http://h/pic/gone.jpg", ""},  // kept as no picture, not asked again
    };
    for (const Case& c : cases) {
        const std::string* cover = cache.cover(c.url);
        ASSERT_NE(cover, nullptr) << c.url;
        EXPECT_EQ(*cover, c.bytes) << c.url;
    }
    EXPECT_EQ(lan.fetched(), (std::vector<std::string>{"http://h/pic/a.jpg", "http://h/pic/b.png",
                                                       "http://h/pic/gone.jpg"}));
}

TEST(CoverCache, KeepsTheAddressesAskedForLastAndDropsTheirWaitingFetches) {
    FakeLan lan({{"u1", "1"}, {"u2", "2"}, {"u3", "3"}, {"u4", "4"}});
    CoverCache cache(2, lan.fetch(), lan.wake());
    lan.setOpen(false);
    EXPECT_EQ(cache.cover("u1"), nullptr);
    EXPECT_TRUE(lan.waitForFetches(1));  // u1 is under way, held at the gate
    EXPECT_EQ(cache.cover("u2"), nullptr);
    EXPECT_EQ(cache.cover("u3"), nullptr);  // drops u1, whose answer is then not kept
    EXPECT_EQ(cache.cover("u4"), nullptr);  // drops u2 before its fetch began
    lan.setOpen(true);
    EXPECT_EQ(lan.deliverAnswers(cache, 2), (std::vector<std::string>{"u3", "u4"}));
    EXPECT_EQ(lan.fetched(), (std::vector<std::string>{"u1", "u3", "u4"}));

    EXPECT_EQ(*cache.cover("u3"), "3");     // u3 becomes the one asked for last
    EXPECT_EQ(cache.cover("u1"), nullptr);  // asked anew, it drops u4
    EXPECT_EQ(lan.deliverAnswers(cache, 1), std::vector<std::string>{"u1"});
    EXPECT_EQ(*cache.cover("u1"), "1");
    EXPECT_EQ(*cache.cover("u3"), "3");
}

// The window may close while a cover is on its way: the cache waits for that
// fetch, which still uses the cache's inbox when it ends (under ASan or TSan
// a cache that went without waiting shows here).
TEST(CoverCache, GoesWhileAFetchIsUnderWay) {
    FakeLan lan(std::map<std::string, std::string>{{"slow", "s"}});
    lan.setOpen(false);
    std::thread opener;
    {
        CoverCache cache(4, lan.fetch(), lan.wake());
        EXPECT_EQ(cache.cover("slow"), nullptr);
        EXPECT_TRUE(lan.waitForFetches(1));
        opener = std::thread([&lan] { lan.setOpen(true); });
    }
    opener.join();
    EXPECT_EQ(lan.fetched(), std::vector<std::string>{"slow"});
}

}  // namespace
}  // namespace vellora::search

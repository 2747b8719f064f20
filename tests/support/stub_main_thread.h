// StubMainThread: a thread that runs what is posted to it, one call at a
// time and in the order posted, as a GUI's event loop does. Tests of the
// hand-offs to a window's main thread use it in place of Qt's, whose locks
// TSan cannot see in Debian's build.
//
// post() from any thread; it never waits for the posted call. runAndWait()
// posts and waits for that call to have run. The destructor runs what is
// still posted, then stops the thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace vellora::testing {

class StubMainThread {
  public:
    StubMainThread() : thread_([this] { loop(); }) {}
    ~StubMainThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        posted_.notify_one();
        thread_.join();
    }
    StubMainThread(const StubMainThread&) = delete;
    StubMainThread& operator=(const StubMainThread&) = delete;

    void post(std::function<void()> call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        posted_.notify_one();
    }

    // Runs `call` on the thread after everything posted before it.
    void runAndWait(std::function<void()> call) {
        std::promise<void> done;
        post([&] {
            call();
            done.set_value();
        });
        done.get_future().wait();
    }

    bool onThisThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            posted_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
            if (calls_.empty()) return;
            std::function<void()> call = std::move(calls_.front());
            calls_.pop_front();
            lock.unlock();
            call();
            lock.lock();
        }
    }

    std::mutex mutex_;  // guards calls_ and stopping_
    std::condition_variable posted_;
    std::deque<std::function<void()>> calls_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the rest is made
};

}  // namespace vellora::testing

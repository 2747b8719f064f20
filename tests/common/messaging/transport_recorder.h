// Recording transport events from any thread and waiting for them from the
// test's, for the transport tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/messaging/transport_event.h"

namespace vellora::messaging {

// Bounds every wait in waitFor, so a missing event makes the wait return false instead of hanging
// the test.
inline constexpr std::chrono::seconds kWait{10};

// Events recorded from any thread, waited for from the test's.
struct Recorder {
    struct Event {
        int kind;
        ClientId client;
        std::string data;
    };

    void add(const TransportEvent& e) { record(static_cast<int>(e.kind), e.client, e.data); }
    // A ClientEvent carries no client id, so it is recorded with client 0.
    void add(const ClientEvent& e) { record(static_cast<int>(e.kind), 0, e.data); }
    void record(int kind, ClientId client, std::string_view data) {
        std::lock_guard lock(mutex);
        events.push_back({kind, client, std::string(data)});
        // Wakes every waiter, and each one rechecks its predicate against the grown list.
        changed.notify_all();
    }
    bool waitFor(const std::function<bool(const std::vector<Event>&)>& done) {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping, so events recorded earlier count too. The
        // result is the predicate's last value.
        return changed.wait_for(lock, kWait, [&] { return done(events); });
    }
    bool waitForCount(int kind, size_t n) {
        return waitFor([&](const auto& es) { return count(es, kind) >= n; });
    }
    static size_t count(const std::vector<Event>& es, int kind) {
        size_t n = 0;
        for (const Event& e : es) n += e.kind == kind;
        return n;
    }
    // Returns a copy taken under the lock, so the caller reads it while other threads keep adding.
    std::vector<Event> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> events;
};

// Event.kind is a plain int, so server and client kinds fit in one vector. These constants are
// what tests compare it against.
inline constexpr int kConnected = static_cast<int>(ServerEventKind::Connected);
inline constexpr int kDisconnected = static_cast<int>(ServerEventKind::Disconnected);
inline constexpr int kData = static_cast<int>(ServerEventKind::Data);
inline constexpr int kClientClosed = static_cast<int>(ClientEventKind::Closed);
inline constexpr int kClientData = static_cast<int>(ClientEventKind::Data);

}  // namespace vellora::messaging

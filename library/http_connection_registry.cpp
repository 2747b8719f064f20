/*
 * Tracks shared connection state under one mutex: live Holds, open connections in total and per
 * address, and sessions to close on stop. A connection goes through admit(), then track(), and
 * later untrack() and leave(). beginStop() makes admit() and track() refuse from then on and
 * returns the live sessions. waitUntilIdle() blocks until every Hold is destroyed.
 */
#include "library/http_connection_registry.h"

namespace vellora::library {

HttpConnectionRegistry::Hold::Hold(std::shared_ptr<HttpConnectionRegistry> registry)
    : registry_(std::move(registry)) {
    std::lock_guard lock(registry_->mutex_);
    // Counted under the mutex, so waitUntilIdle's predicate never misses a hold.
    ++registry_->holds_;
}

HttpConnectionRegistry::Hold::~Hold() {
    // Notified under the lock: once waitUntilIdle() sees none left, its
    // caller may go on to destroy everything but the registry, which this
    // hold's shared_ptr keeps.
    std::lock_guard lock(registry_->mutex_);
    if (--registry_->holds_ == 0) registry_->idle_.notify_all();
}

HttpConnectionRegistry::Admission HttpConnectionRegistry::admit(
    const boost::asio::ip::address& from) {
    std::lock_guard lock(mutex_);
    // Checks run in order: stopping, then the total limit, then the per-address limit. With a
    // limit of 32, a 33rd connection from one address is refused and counts nothing.
    if (stopping_) return Admission::Stopping;
    if (open_ >= limits_.maxConnections) return Admission::AtTotalLimit;
    auto it = perAddress_.find(from);
    size_t fromThere = it == perAddress_.end() ? 0 : it->second;
    // A per-address limit of 0 disables the per-address check.
    if (limits_.maxConnectionsPerAddress != 0 && fromThere >= limits_.maxConnectionsPerAddress) {
        return Admission::AtAddressLimit;
    }
    ++open_;
    ++perAddress_[from];
    return Admission::Admitted;
}

void HttpConnectionRegistry::leave(const boost::asio::ip::address& from) {
    std::lock_guard lock(mutex_);
    --open_;
    auto it = perAddress_.find(from);
    // Erasing at zero keeps only addresses with open connections in the map.
    if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
}

bool HttpConnectionRegistry::track(const std::shared_ptr<HttpSession>& session) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    // Entries are keyed by raw pointer and hold weak values, so the registry never keeps a session
    // alive.
    sessions_.emplace(session.get(), session);
    return true;
}

void HttpConnectionRegistry::untrack(const HttpSession* session) {
    std::lock_guard lock(mutex_);
    sessions_.erase(session);
}

std::vector<std::shared_ptr<HttpSession>> HttpConnectionRegistry::beginStop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    std::vector<std::shared_ptr<HttpSession>> live;
    for (auto& [key, session] : sessions_) {
        // Sessions already expiring are skipped; their destructor untracks them.
        if (auto locked = session.lock()) live.push_back(std::move(locked));
    }
    return live;
}

void HttpConnectionRegistry::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // Returns at once if no hold exists, and rechecks on spurious wakeups.
    idle_.wait(lock, [this] { return holds_ == 0; });
}

size_t HttpConnectionRegistry::openConnections() const {
    std::lock_guard lock(mutex_);
    return open_;
}

}  // namespace vellora::library

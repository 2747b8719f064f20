// HttpConnectionRegistry: the state that the library's HTTP acceptor and its
// connections share: how many connections are open (in all and per address),
// which sessions to close when the service stops, and how much work is still
// outstanding, so that stop() can wait until none of its handlers runs or can
// run any more while the io_context goes on running for its other users.
//
// Thread-safe: one mutex guards every member. Held through shared_ptr by the
// HTTP server, the acceptor and every session, so it outlives the last of
// them.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "library/http_limits.h"

namespace vellora::library {

class HttpSession;

class HttpConnectionRegistry : public std::enable_shared_from_this<HttpConnectionRegistry> {
  public:
    explicit HttpConnectionRegistry(const HttpLimits& limits) : limits_(limits) {}

    // Outstanding work that stop() waits for: the acceptor and each session
    // hold one while they exist (declared first among their members, so
    // that it goes last).
    class Hold {
      public:
        explicit Hold(std::shared_ptr<HttpConnectionRegistry> registry);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        std::shared_ptr<HttpConnectionRegistry> registry_;
    };

    enum class Admission { Admitted, Stopping, AtTotalLimit, AtAddressLimit };
    // Counts a new connection from `from` when the limits allow it; an
    // admitted connection calls leave() once it closes.
    Admission admit(const boost::asio::ip::address& from);
    void leave(const boost::asio::ip::address& from);

    // Remembers a session to close on stop; false (forget it) when stopping.
    [[nodiscard]] bool track(const std::shared_ptr<HttpSession>& session);
    void untrack(const HttpSession* session);

    // Refuses new connections from now on; the sessions to close.
    std::vector<std::shared_ptr<HttpSession>> beginStop();
    // Waits until no Hold is left.
    void waitUntilIdle();

    const HttpLimits& limits() const { return limits_; }
    size_t openConnections() const;

  private:
    const HttpLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;  // holds_ reached 0
    size_t holds_ = 0;
    size_t open_ = 0;
    std::map<boost::asio::ip::address, size_t> perAddress_;  // only addresses with a connection
    std::unordered_map<const HttpSession*, std::weak_ptr<HttpSession>> sessions_;
    bool stopping_ = false;
};

}  // namespace vellora::library

// Admission: which new connections the server takes. At most `total`
// connections are open at once, and at most `perAddress` from one address
// (0: no such limit), so that one machine on the network cannot take every
// slot and lock the other listeners out.
//
// Not thread-safe: ERPCServer guards it with its connections lock.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace vellora::messaging {

class Admission {
  public:
    enum class Verdict { Admitted, TooManyConnections, TooManyFromAddress };

    Admission(size_t total, size_t perAddress) : total_(total), perAddress_(perAddress) {}

    // Counts the connection in when admitted.
    [[nodiscard]] Verdict admit(const std::string& address);
    // A connection that was admitted has ended.
    void release(const std::string& address);

    size_t open() const noexcept { return open_; }
    size_t total() const noexcept { return total_; }
    size_t perAddress() const noexcept { return perAddress_; }

  private:
    size_t total_;
    size_t perAddress_;
    size_t open_ = 0;
    std::map<std::string, size_t> byAddress_;  // only addresses with open connections
};

}  // namespace vellora::messaging

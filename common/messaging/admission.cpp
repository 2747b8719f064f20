/*
 * Counts open connections both in total and per address. admit checks the total cap first, then
 * the per-address cap (0 means no per-address limit), and counts only admitted connections.
 * release undoes one admit.
 */
#include "common/messaging/admission.h"

namespace vellora::messaging {

Admission::Verdict Admission::admit(const std::string& address) {
    if (open_ >= total_) return Verdict::TooManyConnections;
    // This only creates a zero entry when the address is then admitted, because a rejection needs
    // a count above zero.
    size_t& fromAddress = byAddress_[address];
    if (perAddress_ != 0 && fromAddress >= perAddress_) return Verdict::TooManyFromAddress;
    ++fromAddress;
    ++open_;
    return Verdict::Admitted;
}

void Admission::release(const std::string& address) {
    auto it = byAddress_.find(address);
    // Releasing an address that holds nothing changes no count.
    if (it == byAddress_.end()) return;
    --open_;
    // Removing an address at zero keeps the map limited to addresses with open connections.
    if (--it->second == 0) byAddress_.erase(it);
}

}  // namespace vellora::messaging

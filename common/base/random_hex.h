// Secrets and ids that nobody may guess: bytes from the kernel's random
// source, written as lower-case hex.
//
// Thread-safe.
#pragma once

#include <cstddef>
#include <string>

namespace vellora {

// `bytes` random bytes as 2 * `bytes` hex digits. A kernel without
// getrandom(2) is a broken installation: it says so and aborts.
std::string randomHex(size_t bytes);

}  // namespace vellora

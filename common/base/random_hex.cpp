/*
 * Fills a buffer from getrandom, looping until every byte has arrived. It then writes each byte as
 * two hex digits, high half first.
 */
#include "common/base/random_hex.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vellora {

std::string randomHex(size_t bytes) {
    std::vector<uint8_t> bits(bytes);
    size_t got = 0;
    while (got < bits.size()) {
        // A call may return fewer bytes than asked, so the loop continues from got until the
        // buffer is full.
        ssize_t n = ::getrandom(bits.data() + got, bits.size() - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            std::perror("getrandom");
            std::abort();
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes);
    for (uint8_t byte : bits) {
        // Byte 0xa7 gives 'a' here and '7' below.
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

}  // namespace vellora

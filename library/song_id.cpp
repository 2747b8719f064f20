/*
 * Derives a song's identifier by hashing its relative path and then the attempt number with 64-bit
 * FNV-1a, written as 16 hex digits.
 */
#include "library/song_id.h"

namespace vellora::library {

std::string songIdFor(std::string_view relativePath, uint32_t attempt) {
    // 64-bit FNV-1a over the path and then the attempt number.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (char c : relativePath) mix(static_cast<unsigned char>(c));
    // The attempt's four bytes are mixed low byte first, so even attempt 0 adds bytes to the hash.
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(attempt >> shift));
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id(16, '0');
    // Filling from the right puts the lowest nibble last, so the text is the hash in zero-padded
    // big-endian hex.
    for (int i = 15; i >= 0; --i) {
        id[static_cast<size_t>(i)] = kDigits[hash & 0xF];
        hash >>= 4;
    }
    return id;
}

}  // namespace vellora::library

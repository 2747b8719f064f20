/*
 * Writes the 4-byte little-endian length header and reads it back; frameLength() maps any
 * disallowed length to 0, so one zero check catches empty and oversized frames.
 */
#include "common/messaging/frame_codec.h"

namespace vellora::messaging {

void appendFrame(std::string& out, std::string_view payload) {
    auto n = static_cast<uint32_t>(payload.size());
    // For example, a 300-byte payload gives the header bytes 2C 01 00 00.
    const char header[4] = {static_cast<char>(n), static_cast<char>(n >> 8),
                            static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
    out.append(header, 4).append(payload);
}

SharedFrame makeSharedFrame(std::string_view payload) {
    // Null here, as appendFrame needs 1..kMaxFrameLength bytes.
    if (payload.empty() || payload.size() > kMaxFrameLength) return nullptr;
    auto frame = std::make_shared<std::string>();
    frame->reserve(kFrameHeaderLength + payload.size());
    appendFrame(*frame, payload);
    return frame;
}

uint32_t FrameDecoder::frameLength(std::string_view bytes) {
    uint32_t n = 0;
    for (size_t k = 0; k < kFrameHeaderLength; ++k) {
        n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
    }
    return n <= kMaxFrameLength ? n : 0;
}

}  // namespace vellora::messaging

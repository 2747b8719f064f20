// Wire framing of the TCP transport: every message is one frame,
//   uint32 LE length L | L bytes
// with 1 <= L <= kMaxFrameLength. A frame of length 0 or above the limit is a
// protocol error that ends the connection it arrived on.
//
// FrameDecoder is fed the bytes of one connection as they arrive and yields
// whole frames. It keeps only the bytes of a frame still incomplete, grown as
// they arrive (never reserved from a declared length). Not thread-safe: one
// decoder belongs to one connection.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vellora::messaging {

inline constexpr uint32_t kMaxFrameLength = 1024 * 1024;
inline constexpr size_t kFrameHeaderLength = 4;

// Appends the frame of `payload` to `out`. The payload must be 1..kMaxFrameLength bytes.
void appendFrame(std::string& out, std::string_view payload);

// One frame's bytes, made once and shared, immutable, by every connection
// that sends it: a broadcast costs one buffer, not one per client.
using SharedFrame = std::shared_ptr<const std::string>;
// The frame of `payload`; null for an empty payload or one over the limit.
[[nodiscard]] SharedFrame makeSharedFrame(std::string_view payload);

class FrameDecoder {
  public:
    enum class Status { Ok, BadLength };

    // Consumes `bytes`, calling onFrame(std::string_view payload) for every
    // frame completed, in order. Stops at a bad length and returns BadLength;
    // the decoder is then unusable (the connection must end).
    template <typename OnFrame>
    Status feed(std::string_view bytes, OnFrame&& onFrame);

    // Bytes received of a frame not yet complete.
    size_t pendingBytes() const noexcept { return pending_.size(); }
    // Memory held for it, which may exceed what was received.
    size_t heldBytes() const noexcept { return pending_.capacity(); }

  private:
    // Length of the frame whose header stands at the start of `bytes`
    // (which holds at least 4 bytes), or 0 when that length is not allowed.
    static uint32_t frameLength(std::string_view bytes);

    static constexpr size_t kKeptBufferBytes = 64 * 1024;

    std::string pending_;  // an incomplete header or frame
    bool broken_ = false;
};

template <typename OnFrame>
FrameDecoder::Status FrameDecoder::feed(std::string_view bytes, OnFrame&& onFrame) {
    if (broken_) return Status::BadLength;
    // Complete a frame begun in an earlier call, one header or payload at a time.
    while (!pending_.empty() && !bytes.empty()) {
        size_t want = kFrameHeaderLength;
        if (pending_.size() >= kFrameHeaderLength) {
            want += frameLength(pending_);
        }
        size_t take = std::min(want - pending_.size(), bytes.size());
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (pending_.size() == kFrameHeaderLength && frameLength(pending_) == 0) {
            broken_ = true;
            return Status::BadLength;
        }
        if (pending_.size() > kFrameHeaderLength &&
            pending_.size() == kFrameHeaderLength + frameLength(pending_)) {
            onFrame(std::string_view(pending_).substr(kFrameHeaderLength));
            // A large buffer goes back: an idle connection holds no memory
            // for the one large message it once sent.
            pending_.clear();
            if (pending_.capacity() > kKeptBufferBytes) pending_.shrink_to_fit();
        }
    }
    // Whole frames straight from the input, without copying.
    while (bytes.size() >= kFrameHeaderLength) {
        uint32_t length = frameLength(bytes);
        if (length == 0) {
            broken_ = true;
            return Status::BadLength;
        }
        if (bytes.size() < kFrameHeaderLength + length) break;
        onFrame(bytes.substr(kFrameHeaderLength, length));
        bytes.remove_prefix(kFrameHeaderLength + length);
    }
    pending_.append(bytes);
    return Status::Ok;
}

}  // namespace vellora::messaging

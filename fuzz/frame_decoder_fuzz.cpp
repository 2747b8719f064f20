// Any byte stream, cut into pieces anywhere, decodes to the same frames as
// in one piece, each within the frame limit, or ends in a bad length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/messaging/frame_codec.h"

using vellora::messaging::FrameDecoder;

namespace {

std::vector<std::string> decode(std::string_view stream, size_t step,
                                FrameDecoder::Status& status) {
    FrameDecoder decoder;
    std::vector<std::string> frames;
    status = FrameDecoder::Status::Ok;
    for (size_t i = 0; i < stream.size() && status == FrameDecoder::Status::Ok; i += step) {
        status = decoder.feed(stream.substr(i, step), [&](std::string_view payload) {
            if (payload.empty() || payload.size() > vellora::messaging::kMaxFrameLength)
                std::abort();
            frames.emplace_back(payload);
        });
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t step = data[0] % 7 + 1;
    std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    FrameDecoder::Status whole, pieces;
    if (decode(stream, stream.size() + 1, whole) != decode(stream, step, pieces)) std::abort();
    if (whole != pieces) std::abort();
    return 0;
}

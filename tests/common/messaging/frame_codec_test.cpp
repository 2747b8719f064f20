/*
 * Checks appendFrame against FrameDecoder: frames appended into one stream must come back as the
 * same payloads however the stream is split across feed calls. A bad length header stops decoding
 * with BadLength, after the frames before it. A partial frame stays buffered until it is whole,
 * and payloads may hold zero bytes and reach kMaxFrameLength.
 */
#include "common/messaging/frame_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellora::messaging {
namespace {

using namespace std::string_literals;

// Feeds the stream in chunks of `step` bytes, the last possibly shorter, and collects each
// payload. It stops at the first status other than Ok and reports that status through `last` when
// given.
std::vector<std::string> decodeInSteps(std::string_view stream, size_t step,
                                       FrameDecoder::Status* last = nullptr) {
    FrameDecoder decoder;
    std::vector<std::string> frames;
    FrameDecoder::Status status = FrameDecoder::Status::Ok;
    for (size_t i = 0; i < stream.size() && status == FrameDecoder::Status::Ok; i += step) {
        status = decoder.feed(stream.substr(i, step),
                              [&](std::string_view payload) { frames.emplace_back(payload); });
    }
    if (last) *last = status;
    return frames;
}

TEST(FrameCodec, FramesSurviveAnySplitOfTheStream) {
    std::string stream;
    std::vector<std::string> payloads = {"a", std::string(70000, 'x'), "\0\0"s, "last"};
    for (const std::string& p : payloads) appendFrame(stream, p);
    // Step 1 splits even the length header, while stream.size() hands over everything in one call.
    for (size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{4096}, stream.size()}) {
        EXPECT_EQ(decodeInSteps(stream, step), payloads) << "step " << step;
    }
}

TEST(FrameCodec, BadLengthsEndTheStream) {
    struct Case {
        const char* what;
        std::string stream;
        size_t framesBefore;
    } cases[] = {
        {"length 0", "\x00\x00\x00\x00"s, 0},
        {"above 1 MiB", "\x01\x00\x10\x00"s, 0},
        {"huge", "\xFF\xFF\xFF\xFF"s, 0},
        {"after a good frame",
         "\x01\x00\x00\x00"
         "a"
         "\x00\x00\x00\x00"
         "\x01\x00\x00\x00"
         "b"s,
         1},
    };
    for (const Case& c : cases) {
        // Each bad stream is fed both a byte at a time and in 64-byte chunks, so the length check
        // must not depend on how the header arrives.
        for (size_t step : {size_t{1}, size_t{64}}) {
            FrameDecoder::Status status;
            auto frames = decodeInSteps(c.stream, step, &status);
            EXPECT_EQ(status, FrameDecoder::Status::BadLength) << c.what;
            EXPECT_EQ(frames.size(), c.framesBefore) << c.what;
        }
    }
}

TEST(FrameCodec, LargestFrameIsAcceptedAndHalfFrameIsKept) {
    std::string stream;
    appendFrame(stream, std::string(kMaxFrameLength, 'z'));
    EXPECT_EQ(decodeInSteps(stream, 100000).size(), 1u);

    FrameDecoder decoder;
    int frames = 0;
    decoder.feed(std::string_view(stream).substr(0, 1000), [&](std::string_view) { ++frames; });
    EXPECT_EQ(frames, 0);
    // pendingBytes counts the 1000 bytes fed but not yet delivered, and heldBytes is at least that
    // much buffer.
    EXPECT_EQ(decoder.pendingBytes(), 1000u);
    EXPECT_GE(decoder.heldBytes(), 1000u);

    // Once the frame is whole, the decoder lets its large buffer go.
    decoder.feed(std::string_view(stream).substr(1000), [&](std::string_view) { ++frames; });
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(decoder.pendingBytes(), 0u);
    EXPECT_LE(decoder.heldBytes(), 64u * 1024);
}

}  // namespace
}  // namespace vellora::messaging

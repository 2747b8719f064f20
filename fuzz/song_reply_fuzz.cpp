// Any reply bytes read into rows without a crash, and a reply without the
// letter n has no null to patch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/search/song_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    bool mayHoldNull = reply.find_first_of("nN") != std::string_view::npos;
    if (!mayHoldNull && vellora::search::patchNullValues(reply) != reply) std::abort();
    vellora::search::parseSongReply(reply);
    return 0;
}

// Any reply bytes read into rows without a crash, and a reply without the
// letter n has no null to patch: it comes back as it was, up to its first
// zero byte, where the reply's text ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/search/song_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    std::string_view text = reply.substr(0, reply.find('\0'));
    bool mayHoldNull = text.find_first_of("nN") != std::string_view::npos;
    if (!mayHoldNull && vellora::search::patchNullValues(reply) != text) std::abort();
    vellora::search::parseSongReply(reply);
    return 0;
}

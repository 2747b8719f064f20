// Any bytes unpack without a crash, and what unpacks packs back to a prefix
// of well-formed records that unpacks to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/messaging/message_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vellora::messaging::MessagePacket;
    MessagePacket packet;
    packet.unpack({reinterpret_cast<const char*>(data), size});
    MessagePacket again;
    again.unpack(packet.pack());
    if (again.count() != packet.count()) std::abort();
    for (int i = 1; i <= packet.count(); ++i) {
        if (again.name(i) != packet.name(i) || again.field(i) != packet.field(i)) std::abort();
    }
    return 0;
}

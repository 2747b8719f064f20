// Any bytes read as config.ini without a crash; when a value can be set in
// them, reading it back gives that value, and setting it again changes
// nothing more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/client_config.h"
#include "common/text/ini_file.h"
#include "common/text/system_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellora;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const text::SystemTexts& texts = text::systemTexts();
    (void)client::clientConfigFrom(bytes);
    const std::string_view value = "192.168.1.20:8081";
    Result<std::string> set =
        text::setIniValue(bytes, texts.serverSection, texts.addressKey, value);
    if (!set) return 0;
    if (text::findIniValue(*set, texts.serverSection, texts.addressKey) != value) std::abort();
    Result<std::string> again =
        text::setIniValue(*set, texts.serverSection, texts.addressKey, value);
    if (!again || *again != *set) std::abort();
    return 0;
}

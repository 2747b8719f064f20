// Any bytes of a single-byte tag text (ID3v1, ID3v2 Latin-1, RIFF INFO)
// decode without a crash into valid UTF-8, and plain ASCII stays as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/text/utf8.h"
#include "library/text_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellora;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    for (const std::string& decoded :
         {library::decodeLatin1TagText(bytes), library::decodeInfoTagText(bytes)}) {
        if (!text::isValidUtf8(decoded)) std::abort();
        if (ascii && decoded != bytes) std::abort();
    }
    return 0;
}

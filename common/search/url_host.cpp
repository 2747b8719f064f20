#include "common/search/url_host.h"

#include <vector>

#include "common/text/gbk_text.h"

namespace vellora::search {

std::string urlHost(std::string_view url, bool mainDomainOnly) {
    size_t start = 0;
    for (std::string_view scheme : {"http://", "https://"}) {
        if (int at = text::findText(url, scheme)) {
            start = static_cast<size_t>(at - 1) + scheme.size();
            break;
        }
    }
    // "/" and ":" are below 0x40, so they are never the second byte of a
    // two-byte character and plain byte searches find them.
    std::string_view host = url.substr(start);
    host = host.substr(0, host.find('/'));
    host = host.substr(0, host.find(':'));
    std::string lower = text::lowerAscii(host);
    if (!mainDomainOnly) return lower;
    std::vector<std::string> labels = text::cutText(lower, ".");
    if (labels.size() < 2) return lower;
    return labels[labels.size() - 2] + "." + labels.back();
}

}  // namespace vellora::search

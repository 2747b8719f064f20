// Pages of a search service's reply for the windows' search tests, and the
// page a recorded search asked for.
#pragma once

#include <string>

#include "tests/support/fake_http_server.h"

namespace vellora::testing {

// A page of the search service's reply: songs first .. first + count - 1,
// titled "歌 n", at http://h/n.mp3.
inline std::string searchReplyPage(int first, int count) {
    std::string songs;
    for (int n = first; n < first + count; ++n) {
        if (!songs.empty()) songs += ",";
        songs += R"({"title":"\u6b4c )" + std::to_string(n) +
                 R"(","author":"\u6b4c\u624b","lrc":"","url":"http:\/\/h\/)" + std::to_string(n) +
                 R"(.mp3","pic":""})";
    }
    return R"({"data":[)" + songs + R"(],"code":200,"error":""})";
}

// The page a recorded search asked for, or -1.
inline int pageOf(const RecordedRequest& request) {
    size_t at = request.body.rfind("&page=");
    return at == std::string::npos ? -1 : std::stoi(request.body.substr(at + 6));
}

}  // namespace vellora::testing

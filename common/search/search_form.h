// The search service's form: the request that one page of a search posts.
//
// The service's host is HOST or HOST:PORT; it is the URL's host and the
// value of the Host, Origin and Referer lines.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vellora::search {

// The service's source word for a source combo text ("QQ平台" gives "qq",
// "网易" "netease", "酷狗" "kugou", "酷我" "kuwo", "虾米" "xiami"), compared
// byte for byte as GBK; any other text gives the empty word.
std::string sourceWord(std::string_view comboText);

// "http://" + host + "/music/so/".
std::string searchUrl(std::string_view host);

// "input=" + the song name as percent-encoded UTF-8 + "&filter=name&type=" +
// the source word + "&page=" + the page number.
std::string searchBody(std::string_view songName, std::string_view sourceWord, int page);

// The twelve header lines, separated by CR LF, that go with a body of
// `bodyLength` bytes. The first, the request line, has no colon and is
// therefore never sent as a header.
std::string searchHeaders(std::string_view host, size_t bodyLength);

}  // namespace vellora::search

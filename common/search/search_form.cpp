/*
 * Builds the parts of one page's search request: the source word for a combo text, the URL, the
 * form body, and the raw header block. The Host, Origin and Referer lines all repeat the host as
 * given.
 */
#include "common/search/search_form.h"

#include "common/search/form_encoding.h"
#include "common/text/system_texts.h"

namespace vellora::search {

std::string sourceWord(std::string_view comboText) {
    const text::SystemTexts& texts = text::systemTexts();
    // The pairs hold references to the system texts, so each comparison is byte for byte against
    // those texts; the first exact match wins, and no match gives the empty word.
    const std::pair<const std::string&, const char*> table[] = {
        {texts.sourceQq, "qq"},     {texts.sourceNetease, "netease"}, {texts.sourceKugou, "kugou"},
        {texts.sourceKuwo, "kuwo"}, {texts.sourceXiami, "xiami"},
    };
    for (const auto& [text, word] : table) {
        if (comboText == text) return word;
    }
    return {};
}

std::string searchUrl(std::string_view host) {
    return "http://" + std::string(host) + "/music/so/";
}

std::string searchBody(std::string_view songName, std::string_view sourceWord, int page) {
    // The page is written in decimal, so page 2 ends the body with "&page=2".
    return "input=" + urlEncode(songName, true, true) +
           "&filter=name&type=" + std::string(sourceWord) + "&page=" + std::to_string(page);
}

// Content-Length is taken from `bodyLength`, so the caller must pass the size of the searchBody
// actually sent.
std::string searchHeaders(std::string_view host, size_t bodyLength) {
    std::string h(host);
    return "POST /music/so/ HTTP/1.1"
           "\r\nHost: " +
           h +
           "\r\nConnection: keep-alive"
           "\r\nContent-Length: " +
           std::to_string(bodyLength) +
           "\r\nAccept: application/json, text/javascript, */*; q=0.01"
           "\r\nOrigin: http://" +
           h +
           "\r\nX-Requested-With: XMLHttpRequest"
           "\r\nUser-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like "
           "Gecko) Chrome/55.0.2883.87 Safari/537.36"
           "\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8"
           "\r\nReferer: " +
           searchUrl(host) +
           "\r\nAccept-Encoding: gzip, deflate"
           "\r\nAccept-Language: zh-CN,zh;q=0.8";
}

}  // namespace vellora::search

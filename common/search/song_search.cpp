#include "common/search/song_search.h"

#include "common/search/search_form.h"
#include "common/search/song_reply.h"
#include "common/search/web_request.h"

namespace vellora::search {
namespace {

// A host that would break the URL or forge a header line (it is written
// into the Host, Origin and Referer lines) is never sent.
bool usableHost(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '/') return false;
    }
    return true;
}

}  // namespace

SongSearch::SongSearch(std::string serviceHost, SongResultList& results, SearchButtons& buttons)
    : serviceHost_(std::move(serviceHost)), results_(results), buttons_(buttons) {}

SearchOutcome SongSearch::run(const SearchInput& input) const {
    // Read once, before anything else: the page decides both what is fetched
    // and whether the list is cleared, even if the caller's input changes
    // while the request is under way.
    const int page = input.page;
    buttons_.setSearchEnabled(false);
    buttons_.setMoreEnabled(false);

    std::string reply;
    if (usableHost(serviceHost_)) {
        std::string body = searchBody(input.songName, sourceWord(input.sourceText), page);
        WebRequest request;
        request.url = searchUrl(serviceHost_);
        request.method = "POST";
        request.headers = searchHeaders(serviceHost_, body.size());
        request.body = std::move(body);
        reply = request.send();
    }
    std::vector<SongRow> rows = parseSongReply(reply);
    SearchOutcome outcome{.answered = !reply.empty(), .songs = static_cast<int>(rows.size())};

    if (page == 1) results_.clear();
    bool fullPage = rows.size() == kSongsPerPage;
    if (!rows.empty()) results_.append(std::move(rows));
    buttons_.setSearchEnabled(true);
    buttons_.setMoreEnabled(fullPage);
    return outcome;
}

}  // namespace vellora::search

// SongSearch: one page of a song search, from the form to the result list.
//
// A run posts the search form for one page (search_form.h) with WebRequest,
// reads the reply into rows (song_reply.h) and hands them to the result
// list: page 1 replaces the list, a later page is appended to it, so row
// numbers run on across pages (a full page 2 after a full page 1 is
// numbered 11 to 20). The page number is the one the run was given, read
// once: it decides both the page fetched and whether the list is cleared.
// A failed request gives an empty reply and so no rows (page 1 still
// clears the list).
//
// Buttons: a run disables "搜索" and "更多" at its start; at its end "搜索"
// is enabled again, and "更多" only when the page brought exactly
// kSongsPerPage songs, the service's full page.
//
// Threads: run() blocks on the network, so it belongs on a worker thread;
// every click starts a run of its own, and runs may overlap. run() calls the
// SongResultList and SearchButtons on its own (worker) thread: a GUI
// implementation marshals each call to its GUI thread, keeping their order.
// A SongSearch itself holds only the host and the two interfaces and is
// safe to share between runs; it must outlive them.
#pragma once

#include <string>
#include <vector>

#include "common/search/song_row.h"

namespace vellora::search {

// The service's full page: only after one is there a next page to ask for.
inline constexpr size_t kSongsPerPage = 10;

// The result list ("超级列表框_点歌台"). Called from search worker threads.
class SongResultList {
  public:
    virtual ~SongResultList() = default;
    // Deletes every row.
    virtual void clear() = 0;
    // Appends the rows at the end, in order, setting each row's number to
    // its 0-based position in the list plus 1, as decimal text. The list
    // numbers them, at the moment it appends them, so that overlapping runs
    // never give two rows the same number.
    virtual void append(std::vector<SongRow> rows) = 0;
};

// The enabled state of the search buttons. Called from search worker threads.
class SearchButtons {
  public:
    virtual ~SearchButtons() = default;
    virtual void setSearchEnabled(bool enabled) = 0;  // "搜索" (search, page 1)
    virtual void setMoreEnabled(bool enabled) = 0;    // "更多" (the next page)
};

// What a run reads from the window, captured when the button is clicked.
struct SearchInput {
    std::string sourceText;  // the source combo box's text (GBK), e.g. "QQ平台"
    std::string songName;    // the song name (GBK)
    int page = 1;            // the page to fetch; 1 clears the list
};

// What a run saw, for callers that report it (the window shows nothing).
struct SearchOutcome {
    bool answered = false;  // the service sent a non-empty reply
    int songs = 0;          // rows the page brought
};

class SongSearch {
  public:
    // `serviceHost` is HOST or HOST:PORT (a host without a port is reached
    // on port 80).
    SongSearch(std::string serviceHost, SongResultList& results, SearchButtons& buttons);

    // One run: fetches input.page and fills the list. Thread-safe.
    SearchOutcome run(const SearchInput& input) const;

    const std::string& serviceHost() const { return serviceHost_; }

  private:
    std::string serviceHost_;
    SongResultList& results_;
    SearchButtons& buttons_;
};

}  // namespace vellora::search

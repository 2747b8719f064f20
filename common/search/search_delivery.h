// SearchDelivery: what search runs report, handed to the thread that shows
// it (a window's main thread).
//
// Runs call the SongResultList and SearchButtons on their worker threads
// (SongSearch::run), and report their end by ended(). The delivery keeps
// each of these calls, in the order they were made, in an OwnerInbox, whose
// wake callback asks the owner to come; the owner then deliverTo()s a
// SearchView, which makes the same calls on the owner's thread. Calls of
// overlapping runs stay in the order they were made, so a list that numbers
// rows as they are appended never numbers two rows alike.
//
// Threads: the SongResultList and SearchButtons calls and ended() from any
// thread; deliverTo() and close() on the owner's. The wake callback runs on
// the runs' threads with the inbox's lock held: it must only post. The
// delivery must outlive the runs that report to it, as SongSearch requires
// of its list and buttons.
#pragma once

#include <functional>
#include <variant>
#include <vector>

#include "common/base/owner_inbox.h"
#include "common/search/song_row.h"
#include "common/search/song_search.h"

namespace vellora::search {

// What shows a search on the owner's thread: the result list, the buttons
// and whatever follows a run's end.
class SearchView {
  public:
    virtual ~SearchView() = default;
    virtual void clearResults() = 0;
    // Numbers the rows as SongResultList::append says.
    virtual void appendResults(std::vector<SongRow> rows) = 0;
    virtual void setSearchEnabled(bool enabled) = 0;
    virtual void setMoreEnabled(bool enabled) = 0;
    // A run for `input` has ended as `outcome` says.
    virtual void searchEnded(const SearchInput& input, const SearchOutcome& outcome) = 0;
};

class SearchDelivery final : public SongResultList, public SearchButtons {
  public:
    explicit SearchDelivery(std::function<void()> wake) : inbox_(std::move(wake)) {}

    // From the runs' threads.
    void clear() override { inbox_.put(Clear{}); }
    void append(std::vector<SongRow> rows) override { inbox_.put(Append{std::move(rows)}); }
    void setSearchEnabled(bool enabled) override { inbox_.put(Buttons{false, enabled}); }
    void setMoreEnabled(bool enabled) override { inbox_.put(Buttons{true, enabled}); }
    // A run's last report, after SongSearch::run has returned.
    void ended(SearchInput input, SearchOutcome outcome) {
        inbox_.put(Ended{std::move(input), outcome});
    }

    // On the owner's thread: makes every pending call on `view`, in order.
    void deliverTo(SearchView& view);
    // On the owner's thread: drops what is pending and what comes later.
    void close() noexcept { inbox_.close(); }

  private:
    struct Clear {};
    struct Append {
        std::vector<SongRow> rows;
    };
    struct Buttons {
        bool more;  // "更多", else "搜索"
        bool enabled;
    };
    struct Ended {
        SearchInput input;
        SearchOutcome outcome;
    };
    using Report = std::variant<Clear, Append, Buttons, Ended>;

    OwnerInbox<Report> inbox_;
};

}  // namespace vellora::search

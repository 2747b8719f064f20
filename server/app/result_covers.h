// ResultCovers: the search results as "超级列表框_点歌台" shows them: a
// result whose "pic" address gives a picture shows it small beside its title
// and larger as the row's tooltip. A result without a cover, or whose cover
// is missing or no picture, shows neither (a blank of the cover's size keeps
// its title in line).
//
// The pictures come from a CoverCache (common/search/cover_cache.h), asked
// when the list wants a row's cover, so only shown rows are fetched; the
// cache's wake posts to the main thread, where the rows are shown again.
// Otherwise the rows are the results' own (an identity proxy: row numbers
// stay those of SongListModel).
//
// Main thread; the fetches run on the cache's worker, and the destructor
// waits for the one under way.
#pragma once

#include <QIdentityProxyModel>
#include <QPixmap>

#include "common/search/cover_cache.h"
#include "common/widgets/song_list_model.h"

namespace vellora::server {

class ResultCovers : public QIdentityProxyModel {
    Q_OBJECT
  public:
    // Covers at most this many addresses: more than the list shows at once.
    static constexpr size_t kCachedCovers = 32;
    // The tooltip's picture fits in a square this wide.
    static constexpr int kTooltipSide = 160;

    ResultCovers(widgets::SongListModel& results, search::CoverCache::Fetch fetch, QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;

  private:
    // The row's cover scaled to fit `side`, or a null pixmap.
    QPixmap cover(int row, int side) const;
    void showDelivered();

    widgets::SongListModel& results_;
    QPixmap blank_;  // in place of a cover, as large as one
    // data() asks it, and asking queues fetches and orders the cache.
    mutable search::CoverCache covers_;
};

}  // namespace vellora::server

#include "server/app/result_covers.h"

#include <QApplication>
#include <QBuffer>
#include <QMetaObject>
#include <QPixmapCache>
#include <QStyle>

namespace vellora::server {

ResultCovers::ResultCovers(widgets::SongListModel& results, search::CoverCache::Fetch fetch,
                           QObject* parent)
    : QIdentityProxyModel(parent),
      results_(results),
      covers_(kCachedCovers, std::move(fetch), [this] {
          // Only posts: the wake runs on the cache's worker.
          QMetaObject::invokeMethod(
              this, [this] { showDelivered(); }, Qt::QueuedConnection);
      }) {
    setSourceModel(&results);
    int side = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    blank_ = QPixmap(side, side);
    blank_.fill(Qt::transparent);
}

QVariant ResultCovers::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole && index.column() == widgets::SongListModel::kTitle) {
        QPixmap small = cover(index.row(), blank_.width());
        // Titles line up whether their row has a cover or not.
        return small.isNull() ? blank_ : small;
    }
    if (role == Qt::ToolTipRole) {
        QPixmap large = cover(index.row(), kTooltipSide);
        if (large.isNull()) return {};
        // A re-encoded picture: the tooltip never shows bytes that Qt could
        // not read as one (a broken picture's placeholder).
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        large.save(&buffer, "PNG");
        return QStringLiteral("<img src=\"data:image/png;base64,%1\">")
            .arg(QString::fromLatin1(png.toBase64()));
    }
    return QIdentityProxyModel::data(index, role);
}

QPixmap ResultCovers::cover(int row, int side) const {
    std::optional<search::SongRow> song = results_.row(row);
    if (!song) return {};
    const std::string* bytes = covers_.cover(song->picture);
    if (!bytes || bytes->empty()) return {};
    // Decoded once per address and size; Qt's pixmap cache bounds what stays.
    QString key =
        QStringLiteral("vellora-cover/%1/%2").arg(side).arg(QString::fromLatin1(song->picture));
    QPixmap scaled;
    if (QPixmapCache::find(key, &scaled)) return scaled;
    QPixmap picture;
    if (!picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                              static_cast<uint>(bytes->size()))) {
        return {};
    }
    scaled = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmapCache::insert(key, scaled);
    return scaled;
}

void ResultCovers::showDelivered() {
    if (covers_.deliver().empty() || rowCount() == 0) return;
    // A handful of rows: showing them all again costs less than finding
    // the ones with the addresses that came.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                     {Qt::DecorationRole, Qt::ToolTipRole});
}

}  // namespace vellora::server

/*
 * Fills a tab page with the request list and its context menu. The menu's three commands call the
 * RequestQueue. The list shows the change through the QueueModel.
 */
#include "server/app/queue_page.h"

#include <QItemSelectionModel>

#include "common/widgets/report_list.h"

namespace vellora::server {

QueuePage::QueuePage(QWidget* page, RequestQueue& queue)
    : QObject(page), queue_(queue), model_(new QueueModel(queue, this)) {
    list_ = widgets::makeReportList(page, QStringLiteral("超级列表框1"), model_,
                                    &QueueModel::columnWidth);
    list_->setGeometry(2, 23, 605, 252);
    // A custom policy makes a right-click emit customContextMenuRequested, handled below.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);

    menu_ = new QMenu(list_);
    menu_->setObjectName(QStringLiteral("操作"));
    menu_->setTitle(QStringLiteral("操作"));
    menu_->addAction(QStringLiteral("删除选中"), this, &QueuePage::deleteSelected);
    menu_->addAction(QStringLiteral("删除全部"), this, &QueuePage::deleteAll);
    menu_->addAction(QStringLiteral("切歌"), this, &QueuePage::skip);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The point is in viewport coordinates, so it is mapped to global before the offset is
        // added.
        menu_->popup(list_->viewport()->mapToGlobal(at) + QPoint(kPopupOffset, kPopupOffset));
    });
}

int QueuePage::selectedRow() const {
    int first = -1;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
        // selectedRows() guarantees no order, so the smallest row is sought explicitly. It stays
        // -1 when nothing is selected.
        if (first < 0 || index.row() < first) first = index.row();
    }
    return first;
}

void QueuePage::deleteSelected() {
    int row = selectedRow();
    // Only the lowest selected row is removed, even when several are selected.
    if (row >= 0) queue_.removeRow(row);
}

void QueuePage::deleteAll() {
    queue_.removeAll();
}

void QueuePage::skip() {
    queue_.skipPlaying();
}

}  // namespace vellora::server

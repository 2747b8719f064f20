/*
 * Builds a read-only tree view over a flat table model, with whole rows selected. Column widths
 * come from a callback, and a width of 0 hides that column.
 */
#include "common/widgets/report_list.h"

#include <QHeaderView>

namespace vellora::widgets {

QTreeView* makeReportList(QWidget* parent, const QString& objectName, QAbstractItemModel* model,
                          const std::function<int(int)>& columnWidth) {
    auto* list = new QTreeView(parent);
    list->setObjectName(objectName);
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);  // keeps a list of 10,000 rows quick
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With stretching off, the last column keeps its given width instead of filling the rest of
    // the view.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    // Widths are read once, for the columns the model has now; a column added later gets nothing
    // from the callback.
    for (int column = 0; column < model->columnCount(); ++column) {
        int width = columnWidth(column);
        // SongListModel::columnWidth returns 0 for lrc, url and pic, so those columns are hidden.
        if (width == 0) {
            list->setColumnHidden(column, true);
        } else {
            list->setColumnWidth(column, width);
        }
    }
    return list;
}

}  // namespace vellora::widgets

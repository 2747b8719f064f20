// A report-style list as the window shows its tables: one row per line,
// full-row selection, a header with fixed column widths, no tree decoration.
//
// Main thread.
#pragma once

#include <QAbstractItemModel>
#include <QTreeView>
#include <functional>

namespace vellora::widgets {

// Makes a list on `parent` with its object name, showing `model`;
// `columnWidth` gives each column's width, 0 hiding it.
QTreeView* makeReportList(QWidget* parent, const QString& objectName, QAbstractItemModel* model,
                          const std::function<int(int)>& columnWidth);

}  // namespace vellora::widgets

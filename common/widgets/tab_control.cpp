/*
 * Lays out a frame, a stacked widget and a tab bar by hand. The tab bar drives which stacked page
 * shows, each page spans the whole control, and the frame starts one pixel above the bottom of the
 * tab row.
 */
#include "common/widgets/tab_control.h"

namespace vellora::widgets {

TabControl::TabControl(QWidget* parent)
    : QWidget(parent),
      frame_(new QFrame(this)),
      pages_(new QStackedWidget(this)),
      tabs_(new QTabBar(this)) {
    frame_->setFrameShape(QFrame::StyledPanel);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    // setCurrentIndex goes through the tab bar, so this one connection keeps the tab bar and the
    // page in step.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    // Pages cover the whole control, so the tab row is raised above them.
    tabs_->raise();
}

QWidget* TabControl::addPage(const QString& title, const QString& objectName) {
    auto* page = new QWidget;
    page->setObjectName(objectName);
    pages_->addWidget(page);
    tabs_->addTab(title);
    tabs_->raise();
    return page;
}

void TabControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // With a height of 300, the frame spans y 21 to 299 and overlaps the tab row by one pixel.
    frame_->setGeometry(0, kTabRowHeight - 1, width(), height() - kTabRowHeight + 1);
    pages_->setGeometry(0, 0, width(), height());
    tabs_->setGeometry(0, 0, width(), kTabRowHeight);
}

}  // namespace vellora::widgets

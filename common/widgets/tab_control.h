// TabControl: "高级选择夹1", a tab control whose pages share its own
// coordinates, as the window's layout gives them: a page's controls are
// placed relative to the tab control's top left corner, below the tab row,
// and a widget that belongs to no page (the player strip) sits on top of
// every page.
//
// Main thread.
#pragma once

#include <QFrame>
#include <QStackedWidget>
#include <QTabBar>
#include <QWidget>

namespace vellora::widgets {

class TabControl : public QWidget {
    Q_OBJECT
  public:
    // Height of the row of tabs; the pages' controls start below it.
    static constexpr int kTabRowHeight = 22;

    explicit TabControl(QWidget* parent);

    // Adds a page as large as the tab control and returns it.
    QWidget* addPage(const QString& title, const QString& objectName);
    QWidget* page(int index) const { return pages_->widget(index); }
    int count() const { return pages_->count(); }
    int currentIndex() const { return pages_->currentIndex(); }
    void setCurrentIndex(int index) { tabs_->setCurrentIndex(index); }
    QTabBar* tabBar() const { return tabs_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QFrame* frame_;
    QStackedWidget* pages_;
    QTabBar* tabs_;
};

}  // namespace vellora::widgets

// ServerTray: where the window hides. The tray icon (the program's icon,
// tooltip "vellora-server") exists exactly while the window is hidden; a
// left double-click brings the window back; its menu "托盘" offers "显示"
// (ours: trays that speak the StatusNotifierItem protocol never report a
// double-click), "关于" and "退出".
//
// Where the desktop has no tray, nothing hides: the close box minimises the
// window as usual, and the same menu opens on a right-click on the banner,
// so the program can always be seen and ended.
//
// Main thread.
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace vellora::server {

class ServerTray : public QObject {
    Q_OBJECT
  public:
    explicit ServerTray(QWidget* window);

    // Whether the desktop has a tray to hide in (read at each call: a tray
    // host may come or go).
    static bool available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

    // Hides the window behind the icon; false, nothing hidden, without a tray.
    bool hideWindow();
    // Removes the icon and shows the window in its normal state.
    void showWindow();

    QSystemTrayIcon& icon() { return icon_; }
    QMenu* menu() const { return menu_; }

  signals:
    void aboutRequested();
    void quitRequested();

  private:
    QWidget* window_;
    QSystemTrayIcon icon_;
    QMenu* menu_;
};

}  // namespace vellora::server

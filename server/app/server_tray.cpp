/*
 * Owns the tray icon and the window's pop-up menu. hideWindow and showWindow swap which of the two
 * is visible, so the icon and the window are never both shown by these methods. The menu is
 * parented to the window, while the icon is a member of the tray object.
 */
#include "server/app/server_tray.h"

#include "common/widgets/program_icon.h"
#include "server/app/server_icon.h"

namespace vellora::server {

ServerTray::ServerTray(QWidget* window) : QObject(window), window_(window), icon_(this) {
    icon_.setIcon(widgets::programIcon(drawServerIcon));
    icon_.setToolTip(QStringLiteral("vellora-server"));
    menu_ = new QMenu(window);
    menu_->setObjectName(QStringLiteral("托盘"));
    menu_->addAction(QStringLiteral("显示"), this, &ServerTray::showWindow);
    menu_->addAction(QStringLiteral("关于"), this, &ServerTray::aboutRequested);
    // The icon is hidden before quitRequested is emitted, so it is already gone while the handler
    // ends the program.
    menu_->addAction(QStringLiteral("退出"), this, [this] {
        icon_.hide();
        emit quitRequested();
    });
    icon_.setContextMenu(menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Single clicks and other activation reasons are ignored.
                if (reason == QSystemTrayIcon::DoubleClick) showWindow();
            });
}

bool ServerTray::hideWindow() {
    // Without a tray the window is left untouched, so it is never hidden with no icon to bring it
    // back.
    if (!available()) return false;
    icon_.show();
    window_->hide();
    return true;
}

void ServerTray::showWindow() {
    icon_.hide();
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

}  // namespace vellora::server

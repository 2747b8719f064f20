// The program's icon: a blue tile with a white pair of notes, drawn in code
// so that the program holds it without a resource file. The same drawing is
// packaging/vellora-server.svg (and its 48 x 48 PNG) for the desktop.
//
// Main thread (draws with QPainter).
#pragma once

#include <QIcon>
#include <QPixmap>

namespace vellora::server {

// The icon drawn `size` pixels square.
QPixmap programPixmap(int size);
// The icon at the sizes a tray, a title bar and a launcher ask for.
QIcon programIcon();

}  // namespace vellora::server

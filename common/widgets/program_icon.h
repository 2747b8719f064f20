// A program's icon, drawn in code so that the program holds it without a
// resource file. Each program brings its own drawing on a 48-unit grid (the
// same drawing as its SVG under packaging/); this scales it to the sizes a
// tray, a title bar and a launcher ask for.
//
// Main thread (draws with QPainter).
#pragma once

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace vellora::widgets {

// Draws a program's icon on a 48 x 48 grid, antialiased, on a transparent ground.
using IconDrawing = void (*)(QPainter& painter);

// The icon drawn `size` pixels square.
QPixmap programPixmap(IconDrawing draw, int size);
// The icon at the usual sizes, 16 to 64 pixels.
QIcon programIcon(IconDrawing draw);

}  // namespace vellora::widgets

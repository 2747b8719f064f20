// vellora-server's icon: a blue tile with a white pair of notes. The same
// drawing is packaging/vellora-server.svg (and its 48 x 48 PNG).
//
// Main thread (draws with QPainter).
#pragma once

#include <QPainter>

namespace vellora::server {

// A widgets::IconDrawing: draws on the 48-unit grid.
void drawServerIcon(QPainter& painter);

}  // namespace vellora::server

// vellora-client's icon: a green tile with a white note and a plus, a song
// asked for. The same drawing is packaging/vellora-client.svg (and its
// 48 x 48 PNG).
//
// Main thread (draws with QPainter).
#pragma once

#include <QPainter>

namespace vellora::client {

// A widgets::IconDrawing: draws on the 48-unit grid.
void drawClientIcon(QPainter& painter);

}  // namespace vellora::client

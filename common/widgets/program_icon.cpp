/*
 * Renders a drawing function into a square pixmap by scaling its 48-unit grid to the pixel size,
 * then gathers six such sizes into one icon.
 */
#include "common/widgets/program_icon.h"

namespace vellora::widgets {

QPixmap programPixmap(IconDrawing draw, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 48-unit grid, like the SVG.
    painter.scale(size / 48.0, size / 48.0);
    draw(painter);
    return pixmap;
}

QIcon programIcon(IconDrawing draw) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(programPixmap(draw, size));
    return icon;
}

}  // namespace vellora::widgets

/*
 * Paints the program icon with QPainter on a 48-unit grid scaled to the requested size. It then
 * gathers several sizes into one QIcon.
 */
#include "server/app/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vellora::server {

QPixmap programPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 48-unit grid, like the SVG.
    painter.scale(size / 48.0, size / 48.0);
    // Gradient endpoints are in grid units, so the gradient spans the tile at every size. At size
    // 16 the scale is 1/3, so the 44-unit tile covers about 14.7 pixels.
    QLinearGradient tile(0, 0, 48, 48);
    tile.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
    tile.setColorAt(1, QColor(0x3f, 0xa7, 0xd6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);

    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(10, 29, 11, 9));  // the two note heads
    painter.drawEllipse(QRectF(26, 25, 11, 9));
    painter.drawRect(QRectF(18.5, 12, 2.5, 22));  // the stems
    painter.drawRect(QRectF(34.5, 8, 2.5, 22));
    QPainterPath beam;  // the beam joining the stems
    // A parallelogram from the left stem's top (y 12) to the right stem's top (y 8), 5 units deep.
    beam.moveTo(18.5, 12);
    beam.lineTo(37, 8);
    beam.lineTo(37, 13);
    beam.lineTo(18.5, 17);
    beam.closeSubpath();
    painter.drawPath(beam);
    return pixmap;
}

QIcon programIcon() {
    QIcon icon;
    // Each size is painted at its own scale, so QIcon has a drawn pixmap to pick rather than one
    // resampled image.
    for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(programPixmap(size));
    return icon;
}

}  // namespace vellora::server

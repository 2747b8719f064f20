/*
 * Paints the program icon on a 48-unit grid. First comes a rounded tile filled with a diagonal
 * gradient from dark to light blue. Over it go two white note heads, their stems and a slanted
 * beam joining them.
 */
#include "server/app/server_icon.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace vellora::server {

void drawServerIcon(QPainter& painter) {
    QLinearGradient tile(0, 0, 48, 48);
    tile.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
    tile.setColorAt(1, QColor(0x3f, 0xa7, 0xd6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    // The 2-unit inset leaves an even margin around the 44-unit tile.
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);

    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(10, 29, 11, 9));  // the two note heads
    painter.drawEllipse(QRectF(26, 25, 11, 9));
    painter.drawRect(QRectF(18.5, 12, 2.5, 22));  // the stems
    painter.drawRect(QRectF(34.5, 8, 2.5, 22));
    QPainterPath beam;  // the beam joining the stems
    // The beam runs from the top of the left stem at x 18.5 to the right stem's outer edge at x 37
    // (34.5 + 2.5), and is 5 units thick.
    beam.moveTo(18.5, 12);
    beam.lineTo(37, 8);
    beam.lineTo(37, 13);
    beam.lineTo(18.5, 17);
    beam.closeSubpath();
    painter.drawPath(beam);
}

}  // namespace vellora::server

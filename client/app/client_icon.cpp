/*
 * Paints the program icon on a 48-unit grid: first a rounded tile with a diagonal green gradient,
 * then white shapes on top of it. The pen is cleared first, so no shape has an outline.
 */
#include "client/app/client_icon.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace vellora::client {

void drawClientIcon(QPainter& painter) {
    QLinearGradient tile(0, 0, 48, 48);
    tile.setColorAt(0, QColor(0x2e, 0x7d, 0x4f));
    tile.setColorAt(1, QColor(0x7c, 0xc4, 0x7f));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);

    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(8, 29, 12, 9));  // the note's head
    painter.drawRect(QRectF(17, 10, 2.5, 24));  // its stem
    QPainterPath flag;                          // and its flag
    flag.moveTo(17, 10);
    flag.cubicTo(22, 12, 27, 15, 25, 23);
    flag.cubicTo(24, 18, 21, 16, 17, 16);
    flag.closeSubpath();
    painter.drawPath(flag);
    painter.drawRect(QRectF(30, 17, 12, 3.5));  // the plus
    // This bar is centred on the horizontal one: x from 34.25 to 37.75 centres on 36 = 30 + 12/2,
    // and y from 12.75 to 24.75 centres on 18.75 = 17 + 3.5/2.
    painter.drawRect(QRectF(34.25, 12.75, 3.5, 12));
}

}  // namespace vellora::client

#pragma once

#include <QPixmap>

class QPainter;
class QRectF;

namespace voltaro {

// The application's mark: a rounded square with a "V" drawn as a circuit trace between two
// terminals, lit at its point. The window icons are renderings of it.
void paintMark(QPainter& painter, const QRectF& bounds);
QPixmap markPixmap(int logicalSize, qreal devicePixelRatio = 1.0);

}  // namespace voltaro

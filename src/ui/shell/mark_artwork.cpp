/*
 * Paints the mark in layers, face first and lit point last, each placed by fractions of one side
 * length, so the same drawing serves at any size. markPixmap renders it into a transparent pixmap.
 */
#include "ui/shell/mark_artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace voltaro {

void paintMark(QPainter& painter, const QRectF& bounds) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side rules and the mark keeps to the top left: bounds of 200 by 100 give a 100
    // square at the left.
    const qreal s = std::min(bounds.width(), bounds.height());
    const QPointF origin = bounds.topLeft();
    auto at = [&](qreal x, qreal y) { return origin + QPointF(x * s, y * s); };

    QLinearGradient face(at(0, 0), at(1, 1));
    face.setColorAt(0, QColor(0x2563eb));
    face.setColorAt(1, QColor(0x6d28d9));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(origin, QSizeF(s, s)), s * 0.22, s * 0.22);

    QPainterPath trace;
    trace.moveTo(at(0.25, 0.27));
    trace.lineTo(at(0.5, 0.73));
    trace.lineTo(at(0.75, 0.27));
    QPen pen(Qt::white, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(trace);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(at(0.25, 0.27), s * 0.085, s * 0.085);
    painter.drawEllipse(at(0.75, 0.27), s * 0.085, s * 0.085);

    // The glow fades to alpha 0 at the ellipse's own radius, so no rim shows.
    QRadialGradient glow(at(0.5, 0.73), s * 0.2);
    glow.setColorAt(0, QColor(251, 191, 36, 200));
    glow.setColorAt(1, QColor(251, 191, 36, 0));
    painter.setBrush(glow);
    painter.drawEllipse(at(0.5, 0.73), s * 0.2, s * 0.2);
    painter.setBrush(QColor(0xfbbf24));
    painter.drawEllipse(at(0.5, 0.73), s * 0.08, s * 0.08);
    painter.restore();
}

QPixmap markPixmap(int logicalSize, qreal devicePixelRatio) {
    // Rounds to the nearest pixel: 22 at 1.25 is 27.5, giving 28.
    const int pixels = static_cast<int>(logicalSize * devicePixelRatio + 0.5);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        paintMark(painter, QRectF(0, 0, pixels, pixels));
    }
    // Set after painting: set earlier, it would scale the painter and push the mark past the
    // edges.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace voltaro

#include "ui/canvas/canvas_fit.h"

#include <algorithm>
#include <cmath>

#include "ui/canvas/canvas_view.h"

namespace voltaro {

CanvasFit::CanvasFit(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvasFit"));
    setProperty("themeRole", "canvasArea");
    setAttribute(Qt::WA_StyledBackground);
}

void CanvasFit::setCanvas(CanvasView* canvas) {
    canvas_ = canvas;
    canvas_->setParent(this);
    canvas_->show();
    place();
}

double CanvasFit::fittingScale(QSize available) {
    const double width = available.width() - 2.0 * MARGIN;
    const double height = available.height() - 2.0 * MARGIN;
    double scale = std::min(width / CanvasView::CANVAS_WIDTH, height / CanvasView::CANVAS_HEIGHT);
    // Whole widget pixels only, so the drawing fills the view exactly.
    scale = std::floor(scale * CanvasView::CANVAS_HEIGHT) / CanvasView::CANVAS_HEIGHT;
    return std::max(MIN_SCALE, scale);
}

QSize CanvasFit::minimumSizeHint() const {
    return CanvasView::scaledSize(MIN_SCALE) + QSize(2 * MARGIN, 2 * MARGIN);
}

QSize CanvasFit::sizeHint() const {
    return CanvasView::scaledSize(1) + QSize(2 * MARGIN, 2 * MARGIN);
}

void CanvasFit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CanvasFit::place() {
    if (canvas_ == nullptr) return;
    canvas_->setScale(fittingScale(size()));
    const QSize shown = canvas_->size();
    canvas_->move(std::max(MARGIN, (width() - shown.width()) / 2),
                  std::max(MARGIN, (height() - shown.height()) / 2));
}

}  // namespace voltaro

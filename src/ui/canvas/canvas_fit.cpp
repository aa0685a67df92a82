/*
 * Lays a canvas view over the whole widget and floats a zoom control above its bottom-right
 * corner. The buttons act on the view, and the view's zoomChanged signal brings the new scale back
 * to the label, so the label follows zooming from elsewhere too. setCanvas builds the control and
 * must run before there is anything to place; after that each resize goes through place again.
 */
#include "ui/canvas/canvas_fit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <cmath>

#include "ui/canvas/canvas_view.h"
#include "ui/shell/themes.h"

namespace voltaro {
namespace {

// Each "+" or "−" zooms by this factor.
constexpr double ZOOM_STEP = 1.25;

QToolButton* cornerButton(const QString& text, const QString& name, const QString& tip) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setAccessibleName(name);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // Reachable with Tab, but a mouse click does not take the keyboard focus away from the canvas.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

CanvasFit::CanvasFit(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvasFit"));
    setProperty("themeRole", "canvasArea");
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
}

void CanvasFit::setCanvas(CanvasView* canvas) {
    canvas_ = canvas;
    canvas_->setParent(this);
    // setParent hides a widget, so it has to be shown again.
    canvas_->show();

    corner_ = new QWidget(this);
    corner_->setObjectName(QStringLiteral("zoomControl"));
    corner_->setAttribute(Qt::WA_StyledBackground);
    // The theme's panel colours, like the toolbar's, read at every change of theme.
    auto style = [this] {
        const ThemeColors& colors = activeThemeColors();
        corner_->setStyleSheet(
            QStringLiteral("#zoomControl { background-color: %1; border: 1px solid %2;"
                           " border-radius: 4px; } #zoomControl QLabel, #zoomControl QToolButton"
                           " { color: %3; }")
                .arg(colors.panelBg.name(), colors.panelBorder.name(), colors.foreground.name()));
    };
    style();
    // The signal reports later themes only, hence the direct call before it. With corner_ as
    // context, the connection ends when the control is destroyed.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeApplied, corner_, style);
    auto* row = new QHBoxLayout(corner_);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    auto* out = cornerButton(QString::fromUtf8("−"), QStringLiteral("Zoom out"),
                             QStringLiteral("Zoom out (Ctrl+wheel)"));
    zoom_ = new QLabel;
    zoom_->setObjectName(QStringLiteral("zoomLevel"));
    zoom_->setMinimumWidth(40);
    zoom_->setAlignment(Qt::AlignCenter);
    auto* in = cornerButton(QStringLiteral("+"), QStringLiteral("Zoom in"),
                            QStringLiteral("Zoom in (Ctrl+wheel)"));
    fit_ = cornerButton(QStringLiteral("Fit"), QStringLiteral("Fit"),
                        QStringLiteral("Show every part (Ctrl+0)"));
    actualSize_ = cornerButton(QStringLiteral("100 %"), QStringLiteral("100 %"),
                               QStringLiteral("Actual size (Ctrl+1)"));
    for (QWidget* w :
         {static_cast<QWidget*>(out), static_cast<QWidget*>(zoom_), static_cast<QWidget*>(in),
          static_cast<QWidget*>(fit_), static_cast<QWidget*>(actualSize_)})
        row->addWidget(w);
    // Dividing by the step undoes one multiplication: 1 goes to 1.25 and back to 1.
    connect(out, &QToolButton::clicked, this,
            [this] { canvas_->setZoom(canvas_->scale() / ZOOM_STEP); });
    connect(in, &QToolButton::clicked, this,
            [this] { canvas_->setZoom(canvas_->scale() * ZOOM_STEP); });
    connect(fit_, &QToolButton::clicked, canvas_, &CanvasView::zoomToFit);
    connect(actualSize_, &QToolButton::clicked, canvas_, &CanvasView::zoomToActualSize);
    connect(canvas_, &CanvasView::zoomChanged, this, &CanvasFit::showZoom);
    // Fills the label for the present scale, since zoomChanged reports only later changes.
    showZoom(canvas_->scale());
    corner_->show();
    place();
}

void CanvasFit::showZoom(double zoom) {
    // Rounds to whole per cent: two steps up from 1 give 1.5625, shown as "156 %".
    zoom_->setText(QStringLiteral("%1 %").arg(std::lround(zoom * 100)));
    zoom_->setAccessibleName(QStringLiteral("Zoom %1 %").arg(std::lround(zoom * 100)));
}

QString CanvasFit::zoomText() const {
    return zoom_ ? zoom_->text() : QString();
}

QSize CanvasFit::minimumSizeHint() const {
    return QSize(240, 160);
}

QSize CanvasFit::sizeHint() const {
    return QSize(CanvasView::CANVAS_WIDTH, CanvasView::CANVAS_HEIGHT);
}

void CanvasFit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CanvasFit::place() {
    // A resize can arrive before setCanvas, when corner_ is null as well.
    if (canvas_ == nullptr) return;
    canvas_->setGeometry(rect());
    // Sized first, because the position depends on it: a control 200 wide in an 800 wide area
    // lands at x 592, 8 pixels from the edge.
    corner_->adjustSize();
    corner_->move(width() - corner_->width() - 8, height() - corner_->height() - 8);
    corner_->raise();
}

}  // namespace voltaro

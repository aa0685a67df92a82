/*
 * Carries out canvas drawing commands on a QPainter. Setters only change state_; path calls map
 * their points through the canvas transform at once, so path_ is drawn under base_ alone. Plain
 * filled rectangles, text and images are drawn in local coordinates under both transforms instead.
 * Whole circles are held in a list so that fill() can blit them from cached sprites, and they
 * enter path_ when another call needs it. Each draw sets the painter's transform and opacity
 * itself, so none depends on what the one before left.
 */
#include "ui/canvas/qpainter_surface.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace voltaro {
namespace {

QColor toQColor(Rgba c) {
    return QColor(c.r, c.g, c.b, c.a);
}

// Keeps NaN and infinity out of the canvas transform, where one bad value would spoil every later
// point.
double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

}  // namespace

// The painter, the cache and the substitution list are held by reference or pointer, so they must
// outlive the surface. The painter's transform and opacity are read once, here.
QPainterSurface::QPainterSurface(QPainter& painter, SurfaceCache& cache,
                                 const ColorSubstitutions* substitutions)
    : painter_(painter),
      cache_(cache),
      substitutions_(substitutions),
      base_(painter.worldTransform()),
      opacity_(painter.opacity()) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::TextAntialiasing);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    path_.setFillRule(Qt::WindingFill);
}

QPainterSurface::~QPainterSurface() {
    painter_.restore();
}

// Stacks canvas state only. The current path is not part of it, so a path begun before save() can
// be continued after restore().
void QPainterSurface::save() {
    saved_.push_back(state_);
}

void QPainterSurface::restore() {
    if (saved_.empty()) return;
    state_ = std::move(saved_.back());
    saved_.pop_back();
}

void QPainterSurface::translate(double dx, double dy) {
    // The new step goes on the left, so it acts on points before the older transforms. After
    // translate(10, 0) and rotate(90), the point (1, 0) turns to (0, 1) and then moves to (10, 1).
    state_.transform =
        QTransform::fromTranslate(finiteOr(dx, 0), finiteOr(dy, 0)) * state_.transform;
}

// QTransform::rotate turns +x towards +y for positive degrees, which is clockwise on a y-down
// screen, as the surface wants.
void QPainterSurface::rotate(double degrees) {
    QTransform r;
    r.rotate(finiteOr(degrees, 0));
    state_.transform = r * state_.transform;
}

// The first match wins, and a translucent colour is never swapped. Gradient stops and shadow
// colours do not pass through here, so they keep their own values.
QColor QPainterSurface::substituted(Rgba color) const {
    if (substitutions_ != nullptr && color.a == 255) {
        const QRgb key = qRgb(color.r, color.g, color.b);
        for (const auto& [fixed, replacement] : *substitutions_)
            if (fixed == key) return replacement;
    }
    return toQColor(color);
}

void QPainterSurface::setStrokeColor(Rgba color) {
    state_.stroke = Paint{substituted(color), {}};
}
void QPainterSurface::setStrokeGradient(const LinearGradient& gradient) {
    state_.stroke = Paint{Qt::black, gradient};
}
void QPainterSurface::setFillColor(Rgba color) {
    state_.fill = Paint{substituted(color), {}};
}
void QPainterSurface::setFillGradient(const LinearGradient& gradient) {
    state_.fill = Paint{Qt::black, gradient};
}

void QPainterSurface::setLineWidth(double width) {
    // A canvas ignores widths that are not positive and finite.
    if (std::isfinite(width) && width > 0) state_.lineWidth = width;
}

void QPainterSurface::setLineCap(LineCap cap) {
    state_.cap = cap == LineCap::Round    ? Qt::RoundCap
                 : cap == LineCap::Square ? Qt::SquareCap
                                          : Qt::FlatCap;
}

void QPainterSurface::setLineJoin(LineJoin join) {
    state_.join = join == LineJoin::Round   ? Qt::RoundJoin
                  : join == LineJoin::Bevel ? Qt::BevelJoin
                                            : Qt::MiterJoin;
}

void QPainterSurface::setLineDash(std::span<const double> pattern) {
    for (double v : pattern)
        if (!std::isfinite(v) || v < 0) return;  // a canvas ignores such a pattern
    state_.dash.assign(pattern.begin(), pattern.end());
    // Qt wants dashes and gaps in pairs, so an odd pattern is repeated: 1, 2, 3 becomes 1, 2, 3,
    // 1, 2, 3. An empty or all-zero pattern leaves an empty list, which currentPen() takes as a
    // solid line.
    if (state_.dash.size() % 2 == 1)
        state_.dash.insert(state_.dash.end(), pattern.begin(), pattern.end());
    if (std::all_of(state_.dash.begin(), state_.dash.end(), [](double v) { return v == 0; }))
        state_.dash.clear();
}

void QPainterSurface::setShadow(Shadow shadow) {
    state_.shadow = shadow;
}

void QPainterSurface::setGlobalAlpha(double alpha) {
    if (std::isfinite(alpha) && alpha >= 0 && alpha <= 1) state_.alpha = alpha;
}

void QPainterSurface::setFont(const Font& font) {
    state_.font = font;
}
void QPainterSurface::setTextAlign(TextAlign align) {
    state_.align = align;
}
void QPainterSurface::setTextBaseline(TextBaseline baseline) {
    state_.baseline = baseline;
}

// path_, circles_, circlesInPath_ and onlyCircles_ describe one path and must be reset together. A
// fresh QPainterPath uses the odd-even rule, so the winding rule has to be set again.
void QPainterSurface::beginPath() {
    path_ = QPainterPath();
    path_.setFillRule(Qt::WindingFill);
    hasCurrentPoint_ = false;
    circles_.clear();
    circlesInPath_ = 0;
    onlyCircles_ = true;
}

// The mapped centre serves the sprites; the local centre and a copy of the transform serve
// addCirclesToPath(), since the canvas transform may have changed by then.
void QPainterSurface::addCircle(QPointF centre, double radius) {
    if (onlyCircles_)
        circles_.push_back(Circle{state_.transform.map(centre), radius, centre, state_.transform});
}

// circlesInPath_ moves past each circle added, so repeated calls add none twice. circles_ keeps
// its entries: after two circles and a stroke(), fill() can still blit both.
void QPainterSurface::addCirclesToPath() {
    for (; circlesInPath_ < circles_.size(); ++circlesInPath_) {
        const Circle& circle = circles_[circlesInPath_];
        QPainterPath local;
        local.addEllipse(circle.local, circle.radius, circle.radius);
        path_.addPath(circle.transform.map(local));
    }
}

void QPainterSurface::moveTo(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // Waiting circles go in first to keep the subpaths in call order. Clearing onlyCircles_ rules
    // out sprites until the next beginPath().
    addCirclesToPath();
    onlyCircles_ = false;
    path_.moveTo(state_.transform.map(QPointF(x, y)));
    hasCurrentPoint_ = true;
}

void QPainterSurface::ensureSubpath(double x, double y) {
    if (!hasCurrentPoint_) moveTo(x, y);
}

void QPainterSurface::lineTo(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    ensureSubpath(x, y);
    // ensureSubpath() may have done nothing because an ellipse already set hasCurrentPoint_, so
    // circles may still be waiting here.
    addCirclesToPath();
    onlyCircles_ = false;
    path_.lineTo(state_.transform.map(QPointF(x, y)));
}

void QPainterSurface::quadraticCurveTo(double cpx, double cpy, double x, double y) {
    if (!std::isfinite(cpx) || !std::isfinite(cpy) || !std::isfinite(x) || !std::isfinite(y))
        return;
    ensureSubpath(cpx, cpy);
    addCirclesToPath();
    onlyCircles_ = false;
    path_.quadTo(state_.transform.map(QPointF(cpx, cpy)), state_.transform.map(QPointF(x, y)));
}

void QPainterSurface::arc(double cx, double cy, double radius, double startAngle, double endAngle) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius) ||
        !std::isfinite(startAngle) || !std::isfinite(endAngle) || radius < 0)
        return;
    constexpr double twoPi = 2 * std::numbers::pi;
    // Brings the sweep into 0 to 2 pi. From 0 to -pi/2 becomes 3 pi/2, 0 to 4 pi is cut to one
    // full turn, and 0 to -2 pi leaves an empty sweep.
    double sweep = endAngle - startAngle;
    if (sweep >= twoPi) {
        sweep = twoPi;
    } else {
        sweep = std::fmod(sweep, twoPi);
        if (sweep < 0) sweep += twoPi;
    }
    // Qt's angles are degrees turning the other way round.
    const QRectF box(cx - radius, cy - radius, 2 * radius, 2 * radius);
    const double qtStart = -startAngle * 180.0 / std::numbers::pi;
    const double qtSweep = -sweep * 180.0 / std::numbers::pi;
    QPainterPath local;
    local.arcMoveTo(box, qtStart);
    local.arcTo(box, qtStart, qtSweep);
    const QPainterPath mapped = state_.transform.map(local);
    addCirclesToPath();
    // With a current point, the arc is joined to it, so even a full turn no longer counts as a
    // lone circle. Without one it starts a subpath of its own.
    if (hasCurrentPoint_) {
        onlyCircles_ = false;
        path_.connectPath(mapped);
    } else {
        if (sweep == twoPi) {
            addCircle(QPointF(cx, cy), radius);
        } else {
            onlyCircles_ = false;
        }
        path_.addPath(mapped);
        // The circle was just added through mapped; counting it as present stops
        // addCirclesToPath() from adding it again.
        circlesInPath_ = circles_.size();
    }
    hasCurrentPoint_ = true;
}

// Unlike arc(), an ellipse is not joined to the current point. hasCurrentPoint_ is set even when
// the circle only waits in the list, so a following lineTo() does not start a subpath at its own
// point.
void QPainterSurface::ellipse(double cx, double cy, double radiusX, double radiusY) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radiusX) ||
        !std::isfinite(radiusY) || radiusX < 0 || radiusY < 0)
        return;
    hasCurrentPoint_ = true;
    if (radiusX == radiusY && onlyCircles_) {
        // Joins the path only if the discs cannot be blitted: building it costs more than
        // blitting them.
        addCircle(QPointF(cx, cy), radiusX);
        return;
    }
    addCirclesToPath();
    onlyCircles_ = false;
    QPainterPath local;
    local.addEllipse(QPointF(cx, cy), radiusX, radiusY);
    path_.addPath(state_.transform.map(local));
}

void QPainterSurface::closePath() {
    if (!hasCurrentPoint_) return;
    // Closing a circle changes nothing, closing anything else may.
    if (!circles_.empty() && onlyCircles_) return;
    addCirclesToPath();
    onlyCircles_ = false;
    path_.closeSubpath();
}

QBrush QPainterSurface::brushFor(const Paint& paint) const {
    if (!paint.gradient) return QBrush(paint.color);
    const LinearGradient& g = *paint.gradient;
    QLinearGradient linear(g.x0, g.y0, g.x1, g.y1);
    for (const GradientStop& stop : g.stops)
        linear.setColorAt(std::clamp(stop.offset, 0.0, 1.0), toQColor(stop.color));
    QBrush brush(linear);
    // The gradient lives in the canvas frame of the moment it is used.
    brush.setTransform(state_.transform);
    return brush;
}

// The width needs no scaling by the canvas transform, which is built from translations and
// rotations alone.
QPen QPainterSurface::currentPen() const {
    QPen pen(brushFor(state_.stroke), state_.lineWidth, Qt::SolidLine, state_.cap, state_.join);
    if (!state_.dash.empty()) {
        // Qt measures dashes in line widths.
        QList<qreal> pattern;
        // A pattern of 6, 3 at width 2 gives 3, 1.5. Zero entries are raised to 0.001 so the pen
        // gets no empty dash. The divisor is above zero because setLineWidth() lets in positive
        // widths only.
        for (double v : state_.dash) pattern.append(std::max(v / state_.lineWidth, 1e-3));
        pen.setDashPattern(pattern);
    }
    return pen;
}

bool QPainterSurface::hasShadow() const {
    return state_.shadow.blur > 0 && std::isfinite(state_.shadow.blur) && state_.shadow.color.a > 0;
}

// The canvas alpha goes into the glow's colour, and with it into the cache key, while the
// painter's opacity covers the rest. The path must already be an outline to fill, hence stroke
// width 0.
void QPainterSurface::paintShadow(const QPainterPath& canvasPath) {
    QColor color = toQColor(state_.shadow.color);
    color.setAlphaF(color.alphaF() * state_.alpha);
    // The glow is made unrotated in the painter's own coordinates; the base may scale.
    const double scale = std::sqrt(std::abs(base_.determinant()));
    painter_.setOpacity(opacity_);
    cache_.glows.paintGlow(painter_, base_.map(canvasPath), 0.0, color,
                           state_.shadow.blur * (scale > 0 ? scale : 1.0));
}

void QPainterSurface::fillCanvasPath(const QPainterPath& canvasPath, const QBrush& brush) {
    if (hasShadow()) paintShadow(canvasPath);
    // Set after the shadow, because paintShadow() changes the painter's opacity; the shadow has to
    // go first to lie beneath the shape.
    painter_.setWorldTransform(base_);
    painter_.setOpacity(opacity_ * state_.alpha);
    painter_.fillPath(canvasPath, brush);
}

// Returns false before painting anything, so fill() can take the general way. One disc over 24
// device pixels in radius, or of radius 0, sends the whole path there. A rotated canvas is no
// obstacle, since a turned circle looks the same.
bool QPainterSurface::fillDiscsFast() {
    if (!onlyCircles_ || circles_.empty() || hasShadow() || state_.fill.gradient) return false;
    const double dpr = painter_.device() != nullptr ? painter_.device()->devicePixelRatioF() : 1.0;
    const double scale = std::sqrt(std::abs(base_.determinant())) * dpr;
    if (!base_.isAffine() || base_.isRotating() || scale <= 0) return false;
    for (const Circle& circle : circles_)
        if (circle.radius * scale > 24 || !(circle.radius > 0)) return false;
    const QColor color = state_.fill.color;
    painter_.save();
    painter_.resetTransform();
    painter_.setOpacity(opacity_ * state_.alpha);
    for (const Circle& circle : circles_) {
        const double radius = circle.radius * scale;
        const QPointF centre = base_.map(circle.centre) * dpr;  // in device pixels
        // Quarter-pixel placement keeps moving dots smooth.
        QPointF whole(std::floor(centre.x()), std::floor(centre.y()));
        int fx = static_cast<int>(std::lround((centre.x() - whole.x()) * 4));
        int fy = static_cast<int>(std::lround((centre.y() - whole.y()) * 4));
        // Four quarters mean the next pixel: 10.9 gives whole 10 and 3.6, rounded to 4, and so
        // becomes 11 with offset 0. This also keeps fx within its two bits of the key.
        if (fx == 4) fx = 0, whole.rx() += 1;
        if (fy == 4) fy = 0, whole.ry() += 1;
        const int r8 = static_cast<int>(std::lround(radius * 8));
        // r8 is at most 8 * 24; fx and fy are 0 to 3.
        const quint64 key = static_cast<quint64>(color.rgba()) << 32 |
                            static_cast<quint64>(r8) << 4 | static_cast<quint64>(fx) << 2 |
                            static_cast<quint64>(fy);
        auto found = cache_.discs.find(key);
        // A radius of 3.3 gets margin 5 and an 11-pixel sprite, with room for the soft edge and
        // for a centre shifted by up to three quarters.
        const int margin = static_cast<int>(std::ceil(radius)) + 1;
        if (found == cache_.discs.end()) {
            const int size = 2 * margin + 1;
            QImage sprite(size, size, QImage::Format_ARGB32_Premultiplied);
            sprite.fill(Qt::transparent);
            QPainter sp(&sprite);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setPen(Qt::NoPen);
            sp.setBrush(color);
            sp.drawEllipse(QPointF(margin + fx / 4.0, margin + fy / 4.0), r8 / 8.0, r8 / 8.0);
            sp.end();
            sprite.setDevicePixelRatio(dpr);
            if (cache_.discs.size() > 1024) cache_.discs.clear();
            found = cache_.discs.insert(key, std::move(sprite));
        }
        painter_.drawImage(QPointF(whole.x() - margin, whole.y() - margin) / dpr, *found);
    }
    painter_.restore();
    return true;
}

bool QPainterSurface::strokeLineFast(const QPen& pen) {
    // One straight segment, solid, thin: Qt's line rasteriser draws it many times faster than
    // the general stroker. It knows no round caps; at these widths a square cap covers the
    // same pixels to within a fraction of one corner pixel.
    if (path_.elementCount() != 2 || !path_.elementAt(0).isMoveTo() ||
        !path_.elementAt(1).isLineTo())
        return false;
    if (hasShadow() || state_.stroke.gradient || !state_.dash.empty() || state_.lineWidth > 3)
        return false;
    QPen line = pen;
    if (line.capStyle() == Qt::RoundCap) line.setCapStyle(Qt::SquareCap);
    painter_.setWorldTransform(base_);
    painter_.setOpacity(opacity_ * state_.alpha);
    painter_.setPen(line);
    painter_.drawLine(QLineF(path_.elementAt(0), path_.elementAt(1)));
    return true;
}

void QPainterSurface::stroke() {
    addCirclesToPath();
    if (path_.isEmpty()) return;
    const QPen pen = currentPen();
    if (strokeLineFast(pen)) return;
    // The outline of the stroke, dashes included, is what gets blurred, so the glow follows the
    // line and does not fill the shape's inside.
    if (hasShadow()) {
        QPainterPathStroker stroker(pen);
        paintShadow(stroker.createStroke(path_));
    }
    painter_.setWorldTransform(base_);
    painter_.setOpacity(opacity_ * state_.alpha);
    painter_.strokePath(path_, pen);
}

void QPainterSurface::fill() {
    // path_ can be empty while circles still wait in the list, so both are checked. The path
    // survives the fill and may be stroked next.
    if (path_.isEmpty() && circles_.size() == circlesInPath_) return;
    if (fillDiscsFast()) return;
    addCirclesToPath();
    fillCanvasPath(path_, brushFor(state_.fill));
}

void QPainterSurface::strokeRect(double x, double y, double width, double height) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height))
        return;
    QPainterPath local;
    local.addRect(QRectF(x, y, width, height));
    const QPainterPath rect = state_.transform.map(local);
    const QPen pen = currentPen();
    if (hasShadow()) paintShadow(QPainterPathStroker(pen).createStroke(rect));
    painter_.setWorldTransform(base_);
    painter_.setOpacity(opacity_ * state_.alpha);
    painter_.strokePath(rect, pen);
}

void QPainterSurface::fillRect(double x, double y, double width, double height) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height))
        return;
    if (!hasShadow() && !state_.fill.gradient) {
        // The common case (OLED squares, backgrounds): no path needed.
        painter_.setWorldTransform(state_.transform * base_);
        painter_.setOpacity(opacity_ * state_.alpha);
        painter_.fillRect(QRectF(x, y, width, height), state_.fill.color);
        return;
    }
    QPainterPath local;
    local.addRect(QRectF(x, y, width, height));
    fillCanvasPath(state_.transform.map(local), brushFor(state_.fill));
}

void QPainterSurface::fillText(std::string_view text, double x, double y) {
    if (text.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
    const TextLayoutCache::Layout& layout = cache_.texts.layout(state_.font, text);
    // With width 40 and x 100, centred text starts at 80 and right-aligned text at 60.
    double left = x;
    if (state_.align == TextAlign::Center) left -= layout.width / 2;
    if (state_.align == TextAlign::Right) left -= layout.width;
    // Static text is placed by the top of its ascent.
    double top = y - layout.ascent;
    if (state_.baseline == TextBaseline::Top) top = y;
    if (state_.baseline == TextBaseline::Middle) top = y - (layout.ascent - layout.descent) / 2;

    if (hasShadow()) {
        QPainterPath local;
        // addText() wants the baseline while drawStaticText() wants the top, so the ascent is
        // added back.
        local.addText(QPointF(left, top + layout.ascent), cache_.texts.font(state_.font),
                      layout.text.text());
        paintShadow(state_.transform.map(local));
    }
    painter_.setWorldTransform(state_.transform * base_);
    painter_.setOpacity(opacity_ * state_.alpha);
    painter_.setFont(cache_.texts.font(state_.font));
    painter_.setPen(QPen(brushFor(state_.fill), 1));
    painter_.drawStaticText(QPointF(left, top), layout.text);
}

void QPainterSurface::drawMonochromeImage(const MonochromeImage& image, double x, double y,
                                          double cellSize, Rgba lit) {
    if (image.width <= 0 || image.height <= 0 || !std::isfinite(cellSize) || cellSize <= 0) return;
    // Multiplied as size_t so that large sizes do not overflow int. Surplus pixels are ignored;
    // with too few, nothing is drawn.
    const std::size_t needed =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.pixels.size() < needed) return;
    // One image blit instead of thousands of squares; smooth scaling lets every lit pixel
    // show with the share of area its square covers.
    if (monochrome_.width() != image.width || monochrome_.height() != image.height)
        monochrome_ = QImage(image.width, image.height, QImage::Format_ARGB32_Premultiplied);
    const QRgb on = qPremultiply(qRgba(lit.r, lit.g, lit.b, lit.a));
    const std::uint8_t* src = image.pixels.data();
    for (int row = 0; row < image.height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(monochrome_.scanLine(row));
        // The source is read row by row without gaps, and every pixel of the reused buffer is
        // overwritten. An unlit pixel is 0, fully transparent, so what lies beneath shows through.
        for (int col = 0; col < image.width; ++col) line[col] = *src++ != 0 ? on : 0;
    }
    painter_.setWorldTransform(state_.transform * base_);
    painter_.setOpacity(opacity_ * state_.alpha);
    // Enlarged pixels stay crisp squares; shrunk ones are averaged so none drops out.
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, cellSize < 1);
    painter_.drawImage(QRectF(x, y, cellSize * image.width, cellSize * image.height), monochrome_);
    // Back to the constructor's setting, which later image draws use.
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

}  // namespace voltaro

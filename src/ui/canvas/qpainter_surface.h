#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/drawing/surface.h"
#include "ui/canvas/glow_cache.h"
#include "ui/canvas/text_layout_cache.h"

class QPainter;

namespace voltaro {

// Fixed drawing colours swapped for others (an outline colour unreadable on a dark canvas).
using ColorSubstitutions = std::vector<std::pair<QRgb, QColor>>;

// The canvas picture apart from what moves, kept while the frame's revision stays the same.
struct FrameLayers {
    std::uint64_t revision = 0;
    QTransform transform;
    qreal ratio = 1;
    QRectF view;                // the canvas rectangle the kept layers cover
    std::string underKey;       // what `under` shows, kept across revisions
    QImage under;               // background, grid, wires
    QImage over;                // parts and banners, transparent around them
    QImage still;               // `over` on `under`: the frame but for what moves
    std::string stillUnderKey;  // the `under` that `still` was made from
};

// One picture of a still part at the canvas's device scale.
struct PartPicture {
    QByteArray key;  // everything the picture depends on, see canvas_frame.cpp
    QImage image;    // null when the part paints nothing
    QPoint origin;   // image's top-left in device pixels from the part's whole-pixel position
    bool drawnStraight = false;  // too large to keep: drawn onto the canvas every time
};

// A still part's pictures, drawn again only when what it shows changes. The one before the
// shown one is kept too, so a part going back and forth between two looks (a blinking LED)
// is drawn once for each.
struct PartImage {
    PartPicture shown;
    PartPicture previous;
    std::uint64_t pass = 0;  // the last parts pass that drew it
};

// What a QPainterSurface keeps from frame to frame: blurred shadow images and laid-out texts.
struct SurfaceCache {
    FrameLayers layers;
    // By part id; parts no longer drawn lose theirs at the end of a pass.
    std::unordered_map<std::string, PartImage> parts;
    std::uint64_t partPass = 0;
    QImage partScratch;  // where a part is drawn before its painted area is kept
    GlowCache glows;
    TextLayoutCache texts;
    // Filled discs (terminal marks, current dots) by colour, radius and sub-pixel offset.
    QHash<quint64, QImage> discs;
};

// The drawing Surface on a QPainter, with the semantics of a 2-D canvas context: paths are
// fixed in the frame current when each point is added, fills use the non-zero rule, shadows
// are real blurred glows, everything is anti-aliased. The painter's transform when the
// surface is made is the base (device scale, the widget's offset); canvas transforms stack
// on it, and its opacity then holds everything drawn (the global alpha is within it). Shadow images
// and text layouts are kept in `cache` so a steady frame stays fast; pass the same cache frame
// after frame.
class QPainterSurface : public Surface {
  public:
    QPainterSurface(QPainter& painter, SurfaceCache& cache,
                    const ColorSubstitutions* substitutions = nullptr);
    ~QPainterSurface() override;

    void save() override;
    void restore() override;

    void translate(double dx, double dy) override;
    void rotate(double degrees) override;

    void setStrokeColor(Rgba color) override;
    void setStrokeGradient(const LinearGradient& gradient) override;
    void setFillColor(Rgba color) override;
    void setFillGradient(const LinearGradient& gradient) override;
    void setLineWidth(double width) override;
    void setLineCap(LineCap cap) override;
    void setLineJoin(LineJoin join) override;
    void setLineDash(std::span<const double> pattern) override;
    void setShadow(Shadow shadow) override;
    void setGlobalAlpha(double alpha) override;
    void setFont(const Font& font) override;
    void setTextAlign(TextAlign align) override;
    void setTextBaseline(TextBaseline baseline) override;

    void beginPath() override;
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void quadraticCurveTo(double cpx, double cpy, double x, double y) override;
    void arc(double cx, double cy, double radius, double startAngle, double endAngle) override;
    void ellipse(double cx, double cy, double radiusX, double radiusY) override;
    void closePath() override;
    void stroke() override;
    void fill() override;

    void strokeRect(double x, double y, double width, double height) override;
    void fillRect(double x, double y, double width, double height) override;

    void fillText(std::string_view text, double x, double y) override;

    void drawMonochromeImage(const MonochromeImage& image, double x, double y, double cellSize,
                             Rgba lit) override;

  private:
    // A colour or a gradient, the gradient in the frame current when it was set.
    struct Paint {
        QColor color{Qt::black};
        std::optional<LinearGradient> gradient;
    };
    struct State {
        QTransform transform;  // canvas transform, on top of the base
        Paint stroke;
        Paint fill;
        double lineWidth = 1;
        Qt::PenCapStyle cap = Qt::FlatCap;
        Qt::PenJoinStyle join = Qt::MiterJoin;
        std::vector<double> dash;
        Shadow shadow;
        double alpha = 1;
        Font font;
        TextAlign align = TextAlign::Left;
        TextBaseline baseline = TextBaseline::Alphabetic;
    };

    QBrush brushFor(const Paint& paint) const;
    QPen currentPen() const;
    bool hasShadow() const;
    // `canvasPath` is in base coordinates (canvas transform already applied).
    void paintShadow(const QPainterPath& canvasPath);
    void fillCanvasPath(const QPainterPath& canvasPath, const QBrush& brush);
    void ensureSubpath(double x, double y);
    // Discs are blitted from small cached images, lines go through Qt's line rasteriser.
    bool fillDiscsFast();
    bool strokeLineFast(const QPen& pen);
    void addCircle(QPointF centre, double radius);
    // Puts the circles not yet in the path into it, as their calls would have.
    void addCirclesToPath();

    QColor substituted(Rgba color) const;

    QPainter& painter_;
    SurfaceCache& cache_;
    const ColorSubstitutions* substitutions_ = nullptr;
    QTransform base_;
    double opacity_ = 1;
    State state_;
    std::vector<State> saved_;
    QPainterPath path_;  // in base coordinates
    bool hasCurrentPoint_ = false;
    // While the path is nothing but whole circles: their centres (base coordinates) and radii,
    // and where they were drawn from, for the path.
    struct Circle {
        QPointF centre;
        double radius;
        QPointF local;
        QTransform transform;
    };
    std::vector<Circle> circles_;
    std::size_t circlesInPath_ = 0;  // the first circles_, which path_ already holds
    bool onlyCircles_ = true;
    QImage monochrome_;
};

}  // namespace voltaro

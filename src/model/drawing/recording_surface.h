#pragma once
// A Surface that keeps every call, with the drawing state it was made in and its points in
// device coordinates, so tests can ask what was drawn where and in which colour.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/drawing/surface.h"

namespace voltaro {

// An affine map (x, y) -> (a x + c y + e, b x + d y + f).
struct Transform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;

    Point map(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    void translate(double dx, double dy);
    // Clockwise on screen; quarter turns are exact.
    void rotate(double degrees);
};

struct RecordedState {
    Rgba strokeColor;
    Rgba fillColor;
    std::optional<LinearGradient> strokeGradient;  // set instead of strokeColor
    std::optional<LinearGradient> fillGradient;    // set instead of fillColor
    double lineWidth = 1;
    LineCap lineCap = LineCap::Butt;
    LineJoin lineJoin = LineJoin::Miter;
    std::vector<double> lineDash;
    Shadow shadow;
    double globalAlpha = 1;
    Font font;
    TextAlign textAlign = TextAlign::Left;
    TextBaseline textBaseline = TextBaseline::Alphabetic;
    Transform transform;
};

// One piece of the path that a stroke or fill painted.
struct PathElement {
    std::string op;  // "moveTo", "lineTo", "quadraticCurveTo", "arc", "ellipse", "closePath"
    std::vector<double> args;
    std::vector<Point> points;  // the (x, y) pairs among args, in device coordinates
};

struct RecordedCall {
    std::string op;  // the Surface method's name
    std::vector<double> args;
    std::string text;           // fillText's text
    std::vector<Point> points;  // device coordinates: path points, rectangle corners, text anchor
    RecordedState state;        // the state the call was made in
    std::vector<PathElement> path;  // stroke and fill: the current path
    std::string line;               // the readable form
};

class RecordingSurface : public Surface {
  public:
    // With expandImages, drawMonochromeImage is recorded as its lit squares (fillRect calls);
    // otherwise as one call whose args are x, y, cellSize and the number of lit pixels.
    explicit RecordingSurface(bool expandImages = false) : expandImages_(expandImages) {}

    const std::vector<RecordedCall>& calls() const { return calls_; }
    std::vector<const RecordedCall*> callsNamed(std::string_view op) const;
    // The fillText calls whose text is exactly `text`.
    std::vector<const RecordedCall*> textCalls(std::string_view text) const;
    // Every call's readable line, one per line.
    std::string dump() const;
    const RecordedState& state() const { return state_; }
    int saveDepth() const { return static_cast<int>(stack_.size()); }
    void clear();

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
    RecordedCall& record(std::string op, std::vector<double> args, std::string detail = {});
    void addPathElement(std::string op, std::vector<double> args, std::vector<Point> points);

    bool expandImages_;
    RecordedState state_;
    std::vector<RecordedState> stack_;
    std::vector<PathElement> path_;
    std::vector<RecordedCall> calls_;
};

}  // namespace voltaro

#include "ui/canvas/canvas_frame.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/drawing/component_drawing.h"
#include "model/drawing/hit_test.h"
#include "model/parts/catalog.h"
#include "runtime/oled_framebuffer.h"
#include "ui/canvas/qpainter_surface.h"

namespace voltaro {
namespace {

const QColor DEFAULT_BACKGROUND(0xff, 0xff, 0xff);
const QColor DEFAULT_GRID_LINE(0xe5, 0xe7, 0xeb);
// The selection colour of parts (#3b82f6), see-through for bands and areas.
const QColor SELECTION_HALO(0x3b, 0x82, 0xf6, 110);
const QColor RUBBER_BAND_FILL(0x3b, 0x82, 0xf6, 28);
const QColor RUBBER_BAND_EDGE(0x3b, 0x82, 0xf6, 200);

void paintGrid(QPainter& painter, const QColor& color, const QRectF& area, const QRectF& view) {
    // Only the lines that fall in the view, from the first whole cell of the area.
    const QRectF shown = area.intersected(view.adjusted(-GRID_SIZE, -GRID_SIZE, 0, 0));
    const int firstX = static_cast<int>(std::ceil(shown.left() / GRID_SIZE)) * GRID_SIZE;
    const int firstY = static_cast<int>(std::ceil(shown.top() / GRID_SIZE)) * GRID_SIZE;
    // A 1-pixel line on the half pixel covers exactly one pixel column or row; filling that
    // column or row is the same picture and far cheaper than stroking.
    const QTransform transform = painter.worldTransform();
    if (transform.type() > QTransform::TxScale) {
        for (int x = firstX; x <= shown.right(); x += GRID_SIZE)
            painter.fillRect(QRectF(x, area.top(), 1, area.height()), color);
        for (int y = firstY; y <= shown.bottom(); y += GRID_SIZE)
            painter.fillRect(QRectF(area.left(), y, area.width(), 1), color);
        return;
    }
    // On a scaled canvas each line still covers exactly one screen pixel, the one its centre
    // falls in, so the grid stays crisp instead of smearing over two.
    const QRectF device = transform.mapRect(area);
    painter.save();
    painter.resetTransform();
    for (int x = firstX; x <= shown.right(); x += GRID_SIZE) {
        const double at = std::floor(transform.map(QPointF(x + 0.5, 0)).x());
        painter.fillRect(QRectF(at, device.top(), 1, device.height()), color);
    }
    for (int y = firstY; y <= shown.bottom(); y += GRID_SIZE) {
        const double at = std::floor(transform.map(QPointF(0, y + 0.5)).y());
        painter.fillRect(QRectF(device.left(), at, device.width(), 1), color);
    }
    painter.restore();
}

struct Banner {
    QString text;
    QColor foreground;
    QColor background;
    double top = 0;
};

// Whether some installed font has a glyph for every character of the text.
bool fontsCanShow(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return false;
    return true;
}

// A small stopwatch in the banner's text colour, for systems whose fonts lack the sign.
void paintStopwatch(QPainter& painter, QRectF box, const QColor& color) {
    const double r = box.height() * 0.36;
    const QPointF centre(box.center().x(), box.center().y() + r * 0.15);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, r, r);
    painter.drawLine(centre, centre + QPointF(r * 0.45, -r * 0.55));
    painter.drawLine(centre + QPointF(-r * 0.3, -r - 1.8), centre + QPointF(r * 0.3, -r - 1.8));
    painter.restore();
}

void paintBanner(QPainter& painter, GlowCache& glows, const Banner& banner, double centreX) {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);

    // The sign at the front is drawn by hand when no font has it.
    QString text = banner.text;
    double iconWidth = 0;
    static const QString STOPWATCH = QString::fromUtf8("⏱");
    if (text.startsWith(STOPWATCH)) {
        static const bool fontHasStopwatch = fontsCanShow(font, STOPWATCH);
        if (!fontHasStopwatch) {
            text = text.mid(STOPWATCH.size());
            iconWidth = metrics.height();
        }
    }
    const double width = iconWidth + metrics.horizontalAdvance(text) + 2 * 12;
    const double height = metrics.height() + 2 * 4;
    const QRectF box(centreX - width / 2, banner.top, width, height);

    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    // A light shadow one pixel below, in device pixels as the glow cache wants them.
    glows.paintGlow(painter, painter.worldTransform().map(shape.translated(0, 1)), 0,
                    QColor(0, 0, 0, 40), 4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, banner.background);
    const QRectF inner = box.adjusted(12, 4, -12, -4);
    if (iconWidth > 0)
        paintStopwatch(painter, QRectF(inner.left(), inner.top(), iconWidth, inner.height()),
                       banner.foreground);
    painter.setFont(font);
    painter.setPen(banner.foreground);
    painter.drawText(inner.adjusted(iconWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

const OledFramebuffer* framebufferFor(const OledFramebufferMap* map, const std::string& id) {
    if (map == nullptr) return nullptr;
    const auto found = map->find(id);
    return found == map->end() ? nullptr : found->second.get();
}

// A wire's current from the parts at its two ends, however they were found.
double currentBetween(const std::optional<TerminalOwner>& from,
                      const std::optional<TerminalOwner>& to, const SolveResult& result) {
    auto fromEnd = [&](const std::optional<TerminalOwner>& owner) -> std::optional<double> {
        if (!owner) return std::nullopt;
        const auto current = result.branchCurrents.find(owner->component->id);
        if (current == result.branchCurrents.end()) return std::nullopt;
        return owner->index == 1 ? current->second : -current->second;
    };
    if (const auto current = fromEnd(from)) return *current;
    if (const auto current = fromEnd(to)) return -*current;
    return 0;
}

const std::vector<Component> NO_COMPONENTS;
const std::vector<Wire> NO_WIRES;

const std::vector<Component>& componentsOf(const CanvasFrame& frame) {
    return frame.components ? *frame.components : NO_COMPONENTS;
}

const std::vector<Wire>& wiresOf(const CanvasFrame& frame) {
    return frame.wires ? *frame.wires : NO_WIRES;
}

const Terminal* terminalOf(const std::optional<TerminalOwner>& owner) {
    return owner ? &owner->component->terminals[owner->index] : nullptr;
}

const SolveResult& resultOf(const CanvasFrame& frame) {
    return frame.solveResult ? *frame.solveResult : EMPTY_SOLVE_RESULT;
}

// A frame's wire ends and the current along each wire: those it was given when they are of
// its lists, else found for this frame alone (the currents only once asked for).
class FrameWires {
  public:
    explicit FrameWires(const CanvasFrame& frame) : frame_(frame) {
        if (frame.wireEnds != nullptr && frame.wireEnds->of(&componentsOf(frame), &wiresOf(frame)))
            kept_ = frame.wireEnds;
        else
            own_.emplace(componentsOf(frame), wiresOf(frame));
        if (kept_ != nullptr && frame.wireCurrents != nullptr &&
            frame.wireCurrents->size() == kept_->size())
            currents_ = frame.wireCurrents;
    }
    const WireEnds& ends() const { return kept_ ? *kept_ : *own_; }
    const std::vector<double>& currents() const {
        if (currents_ == nullptr)
            currents_ = &ownCurrents_.emplace(wireCurrents(ends(), resultOf(frame_)));
        return *currents_;
    }

  private:
    const CanvasFrame& frame_;
    const WireEnds* kept_ = nullptr;
    std::optional<WireEnds> own_;
    mutable const std::vector<double>* currents_ = nullptr;
    mutable std::optional<std::vector<double>> ownCurrents_;
};

}  // namespace

WireEnds::WireEnds(const std::vector<Component>& components, const std::vector<Wire>& wires)
    : components_(&components), wires_(&wires) {
    owners_.reserve(2 * components.size());
    for (const Component& component : components) {
        for (std::size_t i = 0; i < component.terminals.size(); ++i) {
            owners_.try_emplace(component.terminals[i].id, TerminalOwner{&component, i});
        }
    }
    auto owner = [&](std::string_view id) -> std::optional<TerminalOwner> {
        const auto found = owners_.find(id);
        if (found == owners_.end()) return std::nullopt;
        return found->second;
    };
    ends_.reserve(wires.size());
    for (const Wire& wire : wires)
        ends_.emplace_back(owner(wire.fromTerminal), owner(wire.toTerminal));
    byId_.reserve(components.size());
    for (std::size_t i = 0; i < components.size(); ++i) byId_.emplace_back(components[i].id, i);
    std::sort(byId_.begin(), byId_.end());
}

std::vector<std::optional<double>> WireEnds::partCurrents(const SolveResult& result) const {
    // Both in id order: one walk along the two instead of a search per part.
    std::vector<std::optional<double>> currents(byId_.size());
    auto current = result.branchCurrents.begin();
    const auto end = result.branchCurrents.end();
    for (const auto& [id, place] : byId_) {
        while (current != end && std::string_view(current->first) < id) ++current;
        if (current == end) break;
        if (current->first == id) currents[place] = current->second;
    }
    return currents;
}

const Terminal* WireEnds::terminal(std::string_view id) const {
    const auto found = owners_.find(id);
    if (found == owners_.end()) return nullptr;
    return &found->second.component->terminals[found->second.index];
}

std::vector<double> wireCurrents(const WireEnds& ends, const SolveResult& result) {
    std::vector<double> currents(ends.size(), 0.0);
    if (result.branchCurrents.empty()) return currents;
    const std::vector<std::optional<double>> parts = ends.partCurrents(result);
    // As currentBetween takes them: from the part at the from end, else at the to end.
    auto fromEnd = [&](const std::optional<TerminalOwner>& owner) -> std::optional<double> {
        if (!owner) return std::nullopt;
        const std::optional<double>& current = parts[ends.placeOf(*owner)];
        if (!current) return std::nullopt;
        return owner->index == 1 ? *current : -*current;
    };
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (const auto current = fromEnd(ends.from(i))) {
            currents[i] = *current;
        } else if (const auto back = fromEnd(ends.to(i))) {
            currents[i] = -*back;
        }
    }
    return currents;
}

UnpoweredIds unpoweredIds(const std::vector<Component>& components, const std::vector<Wire>& wires,
                          const NodeAssignment& nodes, const SolveResult& result) {
    UnpoweredIds ids;
    if (result.unpoweredNodeIds.empty()) return ids;
    std::vector<bool> unpowered(static_cast<std::size_t>(nodes.nodeCount), false);
    for (const std::string& id : result.unpoweredNodeIds) {
        // Names are "n" and the node number; a name of another circuit's shape marks nothing.
        int node = -1;
        if (id.size() < 2 || id[0] != 'n') continue;
        const auto [end, error] = std::from_chars(id.data() + 1, id.data() + id.size(), node);
        if (error == std::errc() && end == id.data() + id.size() && node >= 0 &&
            node < nodes.nodeCount && id == nodeName(node))
            unpowered[static_cast<std::size_t>(node)] = true;
    }
    std::unordered_map<std::string_view, int> terminalNodes;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::size_t count = nodes.terminalCount(i);
        bool all = count > 0 && result.branchCurrents.contains(components[i].id);
        for (std::size_t t = 0; t < count; ++t) {
            const int node = nodes.nodeOf(i, t);
            all = all && unpowered[static_cast<std::size_t>(node)];
            terminalNodes.try_emplace(components[i].terminals[t].id, node);
        }
        if (all) ids.components.insert(components[i].id);
    }
    // Both ends of a wire are on one node.
    for (const Wire& wire : wires) {
        const auto end = terminalNodes.find(wire.fromTerminal);
        if (end != terminalNodes.end() && unpowered[static_cast<std::size_t>(end->second)])
            ids.wires.insert(wire.id);
    }
    return ids;
}

double wireCurrent(const std::vector<Component>& components, const Wire& wire,
                   const SolveResult& result) {
    return currentBetween(findTerminalOwner(components, wire.fromTerminal),
                          findTerminalOwner(components, wire.toTerminal), result);
}

bool frameMoves(const CanvasFrame& frame) {
    if (frame.components == nullptr || frame.solveResult == nullptr) return false;
    const SolveResult& result = *frame.solveResult;
    if (result.branchCurrents.empty()) return false;
    // The smallest current whose dots drawCurrentFlow still moves.
    constexpr double MOVING_CURRENT = 1e-6;
    for (const Component& component : *frame.components) {
        if (component.type != "motor") continue;
        const auto current = result.branchCurrents.find(component.id);
        if (current != result.branchCurrents.end() &&
            computeActivity(component.type, current->second) > 0)
            return true;
    }
    if (frame.wires == nullptr) return false;
    const FrameWires wires(frame);
    const WireEnds& ends = wires.ends();
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (!ends.from(i) || !ends.to(i)) continue;
        if (std::fabs(wires.currents()[i]) >= MOVING_CURRENT) return true;
    }
    return false;
}

QRectF drawingArea(const std::vector<Component>& components) {
    QRectF area(0, 0, CANVAS_WIDTH, CANVAS_HEIGHT);
    constexpr double MARGIN = 2 * GRID_SIZE;
    for (const Component& part : components) {
        const Bounds box = componentBounds(part);
        if (!std::isfinite(box.left) || !std::isfinite(box.top) || !std::isfinite(box.width) ||
            !std::isfinite(box.height))
            continue;
        area = area.united(QRectF(box.left - MARGIN, box.top - MARGIN, box.width + 2 * MARGIN,
                                  box.height + 2 * MARGIN));
    }
    // Whole cells, so the grid's lines meet the area's edges.
    const double left = std::floor(area.left() / GRID_SIZE) * GRID_SIZE;
    const double top = std::floor(area.top() / GRID_SIZE) * GRID_SIZE;
    const double right = std::ceil(area.right() / GRID_SIZE) * GRID_SIZE;
    const double bottom = std::ceil(area.bottom() / GRID_SIZE) * GRID_SIZE;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<std::string> solveBannerText(const SolveResult& result) {
    if (result.converged) return std::nullopt;
    const std::string reason = result.error && !result.error->empty()
                                   ? *result.error
                                   : std::string("Circuit could not be solved.");
    return "⚠ " + reason;
}

namespace {

std::unordered_set<std::string_view> selectedWireIds(const CanvasFrame& frame) {
    if (frame.selection == nullptr) return {};
    return {frame.selection->wireIds.begin(), frame.selection->wireIds.end()};
}

QRectF viewOf(const CanvasFrame& frame) {
    return frame.view.isEmpty() ? frame.area : frame.view;
}

// Labels, glows, wire strokes and current dots reach past a part's box or a wire's ends; what
// lies further out of the view than this is not seen, and a frame does not draw it.
constexpr double SEEN_REACH = 80;

QRectF seenArea(const CanvasFrame& frame) {
    return viewOf(frame).adjusted(-SEEN_REACH, -SEEN_REACH, SEEN_REACH, SEEN_REACH);
}

// Whether the straight stretch between two ends crosses the seen area (never for a NaN end).
bool stretchSeen(const QRectF& seen, const Terminal& from, const Terminal& to) {
    return std::max(from.x, to.x) >= seen.left() && std::min(from.x, to.x) <= seen.right() &&
           std::max(from.y, to.y) >= seen.top() && std::min(from.y, to.y) <= seen.bottom();
}

// Asked for every part and wire of every frame: an empty set is not even hashed into.
bool mutedPart(const CanvasFrame& frame, const std::string& id) {
    return frame.unpowered != nullptr && !frame.unpowered->components.empty() &&
           frame.unpowered->components.count(id) > 0;
}
bool mutedWire(const CanvasFrame& frame, const std::string& id) {
    return frame.unpowered != nullptr && !frame.unpowered->wires.empty() &&
           frame.unpowered->wires.count(id) > 0;
}

// A part whose picture changes with the animation clock: a turning motor.
bool movesWithTime(const Component& component, const SolveResult& result) {
    if (component.type != "motor") return false;
    const auto current = result.branchCurrents.find(component.id);
    return current != result.branchCurrents.end() &&
           computeActivity(component.type, current->second) > 0;
}

// Background, grid, wires and the pending wire: everything under the current dots.
void paintUnderLayer(QPainter& painter, SurfaceCache& cache, const CanvasFrame& frame,
                     const WireEnds& ends) {
    painter.fillRect(frame.area, frame.colors.background.isValid() ? frame.colors.background
                                                                   : DEFAULT_BACKGROUND);
    if (frame.gridVisible)
        paintGrid(painter,
                  frame.colors.gridLine.isValid() ? frame.colors.gridLine : DEFAULT_GRID_LINE,
                  frame.area, viewOf(frame));
    QPainterSurface surface(painter, cache, &frame.colors.substitutions);
    const auto selectedWires = selectedWireIds(frame);
    const std::vector<Wire>& wires = wiresOf(frame);
    const QRectF seen = seenArea(frame);
    for (std::size_t i = 0; i < wires.size(); ++i) {
        const Wire& wire = wires[i];
        const Terminal* from = terminalOf(ends.from(i));
        const Terminal* to = terminalOf(ends.to(i));
        if (from == nullptr || to == nullptr || !stretchSeen(seen, *from, *to)) continue;
        if (selectedWires.count(wire.id) > 0) {
            // A soft band in the selection colour under the wire, so the wire itself stays
            // readable.
            painter.save();
            painter.setPen(QPen(SELECTION_HALO, 7, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(from->x, from->y), QPointF(to->x, to->y));
            painter.restore();
        }
        if (mutedWire(frame, wire.id)) {
            // A surface draws within the opacity its painter had when it was made.
            painter.save();
            painter.setOpacity(UNPOWERED_OPACITY);
            {
                QPainterSurface muted(painter, cache, &frame.colors.substitutions);
                drawWire(muted, Point{from->x, from->y}, Point{to->x, to->y});
            }
            painter.restore();
            continue;
        }
        drawWire(surface, Point{from->x, from->y}, Point{to->x, to->y});
    }
    if (frame.pendingWire != nullptr) {
        if (const Terminal* from = ends.terminal(frame.pendingWire->fromTerminalId)) {
            drawWire(surface, Point{from->x, from->y},
                     Point{frame.pendingWire->looseEnd.x(), frame.pendingWire->looseEnd.y()},
                     WireOptions{.dashed = true});
        }
    }
}

// Each wire in view whose two ends are found, with those ends and the current along it.
template <typename Visit>
void forEachFlow(const CanvasFrame& frame, const FrameWires& wires, Visit visit) {
    const WireEnds& ends = wires.ends();
    const QRectF seen = seenArea(frame);
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const auto& fromOwner = ends.from(i);
        const auto& toOwner = ends.to(i);
        if (!fromOwner || !toOwner) continue;
        const Terminal& from = fromOwner->component->terminals[fromOwner->index];
        const Terminal& to = toOwner->component->terminals[toOwner->index];
        if (!stretchSeen(seen, from, to)) continue;
        visit(Point{from.x, from.y}, Point{to.x, to.y}, wires.currents()[i]);
    }
}

void paintCurrentDots(QPainter& painter, SurfaceCache& cache, const CanvasFrame& frame,
                      const FrameWires& wires) {
    if (resultOf(frame).branchCurrents.empty()) return;
    QPainterSurface surface(painter, cache, &frame.colors.substitutions);
    forEachFlow(frame, wires, [&](Point from, Point to, double current) {
        drawCurrentFlow(surface, from, to, current, frame.seconds);
    });
}

// The device pixels the frame's current dots can cover, whatever the clock says, within
// `bounds`.
QRegion currentDotsRegion(const CanvasFrame& frame, const FrameWires& wires,
                          const QTransform& device, const QRect& bounds) {
    QRegion region;
    if (resultOf(frame).branchCurrents.empty()) return region;
    // Antialiasing and the whole-pixel placement of the dots reach a little further.
    constexpr int EDGE = 3;
    forEachFlow(frame, wires, [&](Point from, Point to, double current) {
        const auto box = currentFlowBounds(from, to, current);
        if (!box) return;
        // Cut to the bounds first: a part dragged far off puts a wire's end beyond any
        // int.
        const QRectF mapped = device.mapRect(QRectF(box->left, box->top, box->width, box->height))
                                  .adjusted(-EDGE, -EDGE, EDGE, EDGE)
                                  .intersected(QRectF(bounds));
        if (!mapped.isEmpty()) region += mapped.toAlignedRect().intersected(bounds);
    });
    return region;
}

// Which parts a pass draws: all of them in full; all of them without what moves with the
// clock; or only what moves (the rotors of turning motors).
enum class PartSelection { All, Still, Moving };

// Keys are a QByteArray, or a std::string where a frame appends to one per wire: its append
// is far cheaper.
template <typename Key, typename T>
void appendRaw(Key& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void appendText(QByteArray& key, std::string_view text) {
    appendRaw(key, text.size());
    key.append(text.data(), static_cast<qsizetype>(text.size()));
}

// Everything a part's picture depends on apart from where it lies in whole device pixels:
// the part relative to its own position, what it shows, the theme's colour swaps, the device
// scale and the sub-pixel phase.
QByteArray partImageKey(const Component& component, const DrawComponentOptions& options,
                        const ColorSubstitutions& substitutions, const QTransform& device,
                        QPointF phase) {
    QByteArray key;
    key.reserve(256);
    appendText(key, component.id);
    appendText(key, component.type);
    appendRaw(key, component.rotation);
    appendRaw(key, component.terminals.size());
    for (const Terminal& terminal : component.terminals) {
        appendText(key, terminal.id);
        appendRaw(key, terminal.x - component.x);
        appendRaw(key, terminal.y - component.y);
    }
    appendText(key, component.properties.dump());
    appendRaw(key, options.selected);
    appendRaw(key, options.broken);
    appendRaw(key, options.withoutMotion);
    appendRaw(key, options.activity);
    if (options.oledFramebuffer) {
        appendRaw(key, options.oledFramebuffer->pixels.size());
        key.append(reinterpret_cast<const char*>(options.oledFramebuffer->pixels.data()),
                   static_cast<qsizetype>(options.oledFramebuffer->pixels.size()));
        for (const OledText& text : options.oledFramebuffer->texts) {
            appendRaw(key, text.x);
            appendRaw(key, text.y);
            appendRaw(key, text.size);
            appendRaw(key, text.on);
            appendText(key, text.text);
        }
    }
    appendRaw(key, options.rgbActivity.has_value());
    if (options.rgbActivity) {
        appendRaw(key, options.rgbActivity->r);
        appendRaw(key, options.rgbActivity->g);
        appendRaw(key, options.rgbActivity->b);
    }
    appendRaw(key, options.boardLed);
    appendRaw(key, options.toneHz.has_value());
    if (options.toneHz) appendRaw(key, *options.toneHz);
    for (const auto& [fixed, replacement] : substitutions) {
        appendRaw(key, fixed);
        appendRaw(key, replacement.rgba());
    }
    appendRaw(key, device.m11());
    appendRaw(key, device.m22());
    appendRaw(key, phase.x());
    appendRaw(key, phase.y());
    return key;
}

// The smallest rectangle in the top-left `size` of the image holding every pixel that is not
// fully transparent; empty for none.
QRect paintedArea(const QImage& image, QSize size) {
    int left = size.width(), right = -1, top = size.height(), bottom = -1;
    for (int y = 0; y < size.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        // Premultiplied: a fully transparent pixel is all zero.
        while (first < size.width() && row[first] == 0) ++first;
        if (first == size.width()) continue;
        int last = size.width() - 1;
        while (row[last] == 0) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Draws one part into its own image, at the same device scale and sub-pixel phase as on the
// canvas, so blitting it at a whole device pixel gives the picture drawn straight there.
// False when the drawing reaches the edge of the room given (a very long label): the caller
// then draws the part straight onto the canvas.
bool renderPartImage(PartPicture& entry, SurfaceCache& cache, const Component& component,
                     const DrawComponentOptions& options, const ColorSubstitutions& substitutions,
                     QPainter::RenderHints hints, const QTransform& base, qreal ratio,
                     const QTransform& device) {
    const Bounds box = componentBounds(component);
    for (const double margin : {48.0, 240.0}) {
        const QRectF area = device.mapRect(QRectF(box.left - margin, box.top - margin,
                                                  box.width + 2 * margin, box.height + 2 * margin));
        const QPoint origin(qFloor(area.left()), qFloor(area.top()));
        const QSize size(qCeil(area.right()) - origin.x(), qCeil(area.bottom()) - origin.y());
        if (size.isEmpty() || size.width() > 4096 || size.height() > 4096) return false;
        // Exactly the room needed: clearing a larger image costs more than a new one.
        QImage& scratch = cache.partScratch;
        if (scratch.size() != size) scratch = QImage(size, QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(ratio);
        scratch.fill(Qt::transparent);
        {
            QPainter painter(&scratch);
            painter.setRenderHints(hints);
            painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(size) / ratio));
            painter.setWorldTransform(
                base * QTransform::fromTranslate(-origin.x() / ratio, -origin.y() / ratio));
            QPainterSurface surface(painter, cache, &substitutions);
            drawComponent(surface, component, options);
        }
        const QRect painted = paintedArea(scratch, size);
        const bool touchesEdge = !painted.isEmpty() && (painted.left() == 0 || painted.top() == 0 ||
                                                        painted.right() == size.width() - 1 ||
                                                        painted.bottom() == size.height() - 1);
        if (touchesEdge) continue;
        entry.image = painted.isEmpty() ? QImage() : scratch.copy(painted);
        entry.image.setDevicePixelRatio(ratio);
        entry.origin = origin + painted.topLeft();
        return true;
    }
    return false;
}

// Draws a still part from its kept image, drawing the image again only when its key changed
// (and it is not the picture shown before this one).
void paintStillPart(QPainter& painter, SurfaceCache& cache, const Component& component,
                    const DrawComponentOptions& options, const ColorSubstitutions& substitutions) {
    const QTransform base = painter.worldTransform();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform device = base * QTransform::fromScale(ratio, ratio);
    const QPointF at = device.map(QPointF(component.x, component.y));
    const QPointF phase(at.x() - std::floor(at.x()), at.y() - std::floor(at.y()));
    const QPoint whole(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
    QByteArray key = partImageKey(component, options, substitutions, device, phase);

    PartImage& entry = cache.parts[component.id];
    entry.pass = cache.partPass;
    PartPicture& picture = entry.shown;
    if (picture.key != key) {
        std::swap(entry.shown, entry.previous);
        if (picture.key != key) {
            picture.key = std::move(key);
            picture.drawnStraight =
                !renderPartImage(picture, cache, component, options, substitutions,
                                 painter.renderHints(), base, ratio, device);
            picture.origin -= whole;
        }
    }
    if (picture.drawnStraight) {
        QPainterSurface surface(painter, cache, &substitutions);
        drawComponent(surface, component, options);
        return;
    }
    if (picture.image.isNull()) return;
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(picture.origin + whole) / ratio, picture.image);
    painter.restore();
}

void paintParts(QPainter& painter, SurfaceCache& cache, const CanvasFrame& frame,
                PartSelection which) {
    const SolveResult& result = resultOf(frame);
    // Kept images need whole device pixels to land on; a turned canvas draws everything.
    const bool keepImages = painter.worldTransform().type() <= QTransform::TxScale;
    std::unordered_set<std::string_view> selected;
    if (frame.selection != nullptr)
        selected.insert(frame.selection->componentIds.begin(), frame.selection->componentIds.end());
    if (which != PartSelection::Moving) ++cache.partPass;
    std::vector<OledText> texts;
    const QRectF seen = seenArea(frame);
    for (const Component& component : componentsOf(frame)) {
        const Bounds box = componentBounds(component);
        if (box.right() < seen.left() || box.left > seen.right() || box.bottom() < seen.top() ||
            box.top > seen.bottom()) {
            // Kept for when it comes into view again.
            if (const auto kept = cache.parts.find(component.id); kept != cache.parts.end())
                kept->second.pass = cache.partPass;
            continue;
        }
        const bool moving = movesWithTime(component, result);
        if (which == PartSelection::Moving && !moving) continue;
        DrawComponentOptions options;
        options.selected = selected.count(component.id) > 0;
        options.broken = result.brokenComponentIds.count(component.id) > 0;
        const auto current = result.branchCurrents.find(component.id);
        options.activity = computeActivity(
            component.type, current == result.branchCurrents.end() ? 0.0 : current->second);
        if (which == PartSelection::Moving) {
            options.time = frame.seconds;
            QPainterSurface surface(painter, cache, &frame.colors.substitutions);
            drawComponentMotion(surface, component, options);
            continue;
        }
        if (moving && which == PartSelection::Still) options.withoutMotion = true;
        if (moving && which == PartSelection::All) options.time = frame.seconds;
        if (component.type == "oled96") {
            if (const OledFramebuffer* fb = framebufferFor(frame.oledFramebuffers, component.id)) {
                texts.clear();
                for (const OledTextCommand& command : fb->textCommands)
                    texts.push_back(
                        OledText{command.x, command.y, command.text, command.size, command.on});
                options.oledFramebuffer = OledPicture{fb->pixels, texts};
            }
        } else if (component.type == "rgbled" && frame.rgbActivity != nullptr) {
            const auto levels = frame.rgbActivity->find(component.id);
            if (levels != frame.rgbActivity->end())
                options.rgbActivity =
                    RgbLevels{levels->second.r, levels->second.g, levels->second.b};
        } else if (component.type == "esp32" && frame.esp32LedLevels != nullptr) {
            const auto led = frame.esp32LedLevels->find(component.id);
            if (led != frame.esp32LedLevels->end()) options.boardLed = led->second;
        } else if (component.type == "buzzer" && frame.buzzerTones != nullptr) {
            const auto tone = frame.buzzerTones->find(component.id);
            if (tone != frame.buzzerTones->end()) options.toneHz = tone->second;
        }
        const bool muted = mutedPart(frame, component.id);
        if (muted) {
            painter.save();
            painter.setOpacity(UNPOWERED_OPACITY);
        }
        if (keepImages && !(moving && which == PartSelection::All)) {
            paintStillPart(painter, cache, component, options, frame.colors.substitutions);
        } else {
            QPainterSurface surface(painter, cache, &frame.colors.substitutions);
            drawComponent(surface, component, options);
        }
        if (muted) painter.restore();
    }
    // Parts gone from the circuit drop their images.
    if (which != PartSelection::Moving)
        std::erase_if(cache.parts,
                      [&](const auto& item) { return item.second.pass != cache.partPass; });
}

// Each meter's reading in a small box under it.
void paintMeterReadings(QPainter& painter, const CanvasFrame& frame) {
    if (frame.meterReadings.empty()) return;
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    for (const auto& [id, text] : frame.meterReadings) {
        const Component* part = findComponentById(componentsOf(frame), id);
        if (!part) continue;
        const Bounds box = componentBounds(*part);
        const QString shown = QString::fromStdString(text);
        const double width = metrics.horizontalAdvance(shown) + 10;
        const QRectF label(part->x - width / 2, box.bottom() + 16, width, metrics.height() + 4);
        painter.setPen(QPen(QColor(0x3b, 0x82, 0xf6), 1));
        painter.setBrush(QColor(0xef, 0xf6, 0xff));
        painter.drawRoundedRect(label, 3, 3);
        painter.setPen(QColor(0x1e, 0x29, 0x39));
        painter.drawText(label, Qt::AlignCenter, shown);
    }
    painter.restore();
}

void paintBanners(QPainter& painter, SurfaceCache& cache, const CanvasFrame& frame) {
    paintMeterReadings(painter, frame);
    const QRectF view = viewOf(frame);
    const double centreX = view.center().x();
    double top = view.top() + 12;
    if (frame.viewingPast) {
        paintBanner(painter, cache.glows,
                    Banner{QString::fromUtf8(PAST_STATE_BANNER), QColor(0x95, 0x3d, 0x00),
                           QColor(0xfe, 0xf3, 0xc6), top},
                    centreX);
        top = view.top() + 36;
    }
    if (const auto text = solveBannerText(resultOf(frame))) {
        paintBanner(painter, cache.glows,
                    Banner{QString::fromStdString(*text), QColor(0xbf, 0x00, 0x0f),
                           QColor(0xff, 0xe2, 0xe2), top},
                    centreX);
    }
}

// Everything the layer under the dots shows: theme, grid, where each wire runs, the wire being
// drawn, and the device scale and offset.
std::string underLayerKey(const CanvasFrame& frame, const WireEnds& ends,
                          const QTransform& transform, qreal ratio) {
    std::string key;
    // Each wire adds its two ends and two marks: room for them all at once.
    key.reserve(256 + ends.size() * (2 * (1 + 2 * sizeof(double)) + 2));
    appendRaw(key, frame.colors.background.isValid() ? frame.colors.background.rgba() : 0u);
    appendRaw(key, frame.colors.gridLine.isValid() ? frame.colors.gridLine.rgba() : 0u);
    appendRaw(key, frame.gridVisible);
    for (const auto& [fixed, replacement] : frame.colors.substitutions) {
        appendRaw(key, fixed);
        appendRaw(key, replacement.rgba());
    }
    const QRectF view = viewOf(frame);
    for (const double m :
         {transform.m11(), transform.m22(), transform.dx(), transform.dy(),
          static_cast<double>(ratio), frame.area.left(), frame.area.top(), frame.area.width(),
          frame.area.height(), view.left(), view.top(), view.width(), view.height()})
        appendRaw(key, m);
    const auto selectedWires = selectedWireIds(frame);
    auto appendEnd = [&](const Terminal* end) {
        appendRaw(key, end != nullptr);
        if (end != nullptr) {
            appendRaw(key, end->x);
            appendRaw(key, end->y);
        }
    };
    const std::vector<Wire>& wires = wiresOf(frame);
    for (std::size_t i = 0; i < wires.size(); ++i) {
        const Wire& wire = wires[i];
        appendEnd(terminalOf(ends.from(i)));
        appendEnd(terminalOf(ends.to(i)));
        appendRaw(key, selectedWires.count(wire.id) > 0);
        appendRaw(key, mutedWire(frame, wire.id));
    }
    if (frame.pendingWire != nullptr) {
        appendEnd(ends.terminal(frame.pendingWire->fromTerminalId));
        appendRaw(key, frame.pendingWire->looseEnd.x());
        appendRaw(key, frame.pendingWire->looseEnd.y());
    }
    return key;
}

// An image of the whole surface as the painter would draw it, at the painter's scale and
// device resolution, drawn by `paint` in canvas coordinates.
// The size in device pixels of a layer showing the view, from the device's top-left.
QSize layerSize(const QPainter& target, const QRectF& view) {
    const qreal ratio = target.device() ? target.device()->devicePixelRatioF() : 1.0;
    const QRectF area = target.worldTransform().mapRect(view);
    // One pixel more each way: the grid's last line lies on the surface's far edge.
    return QSize(qCeil(area.right() * ratio) + 1, qCeil(area.bottom() * ratio) + 1);
}

template <typename Paint>
void renderLayer(QImage& layer, QPainter& target, const QRectF& view, QImage::Format format,
                 Paint paint) {
    const QTransform transform = target.worldTransform();
    const qreal ratio = target.device() ? target.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = layerSize(target, view);
    if (layer.size() != pixels || layer.format() != format) layer = QImage(pixels, format);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHints(target.renderHints());
    painter.setWorldTransform(transform);
    paint(painter);
}

void blitLayer(QPainter& painter, const QImage& layer) {
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

void paintRubberBand(QPainter& painter, const CanvasFrame& frame) {
    if (!frame.rubberBand) return;
    painter.save();
    painter.setPen(QPen(RUBBER_BAND_EDGE, 1, Qt::DashLine));
    painter.setBrush(RUBBER_BAND_FILL);
    painter.drawRect(frame.rubberBand->normalized());
    painter.restore();
}

// The pixels of `image` that `area` (in device pixels) covers whole: there the background is
// opaque.
QRect wholePixelsInside(const QRectF& area, const QRect& image) {
    const QRectF cut = area.intersected(QRectF(image));
    if (cut.isEmpty()) return QRect();
    return QRect(QPoint(qCeil(cut.left()), qCeil(cut.top())),
                 QPoint(qFloor(cut.right()) - 1, qFloor(cut.bottom()) - 1));
}

// Copies the strips (in device pixels) of a layer to the same pixels of the painter.
void blitStrips(QPainter& painter, const QImage& layer, const QRegion& strips, qreal ratio) {
    painter.save();
    painter.resetTransform();
    for (const QRect& strip : strips)
        painter.drawImage(QRectF(QPointF(strip.topLeft()) / ratio, QSizeF(strip.size()) / ratio),
                          layer, QRectF(strip));
    painter.restore();
}

void paintFrameLayers(QPainter& painter, SurfaceCache& cache, const CanvasFrame& frame) {
    // Every pass of this frame finds the wires' ends in one index, kept between frames.
    const FrameWires wires(frame);
    const WireEnds& wireEnds = wires.ends();
    if (painter.worldTransform().type() > QTransform::TxScale) {
        // Nothing to keep: the whole surface straight onto the painter.
        paintUnderLayer(painter, cache, frame, wireEnds);
        paintCurrentDots(painter, cache, frame, wires);
        paintParts(painter, cache, frame, PartSelection::All);
        paintBanners(painter, cache, frame);
        return;
    }
    // Background, grid and wires change only with an edit, not with a tick: they are kept by
    // what they show, whatever the revision.
    FrameLayers& layers = cache.layers;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    std::string underKey = underLayerKey(frame, wireEnds, painter.worldTransform(), ratio);
    if (layers.underKey != underKey || layers.under.isNull()) {
        // An opaque background over the whole layer needs no alpha: blitting it, and the
        // parts' layer drawn on it, is then a plain copy.
        const QRect whole(QPoint(0, 0), layerSize(painter, viewOf(frame)));
        const QTransform device = painter.worldTransform() * QTransform::fromScale(ratio, ratio);
        const bool opaque =
            (!frame.colors.background.isValid() || frame.colors.background.alpha() == 255) &&
            wholePixelsInside(device.mapRect(frame.area), whole) == whole;
        renderLayer(layers.under, painter, viewOf(frame),
                    opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied,
                    [&](QPainter& p) { paintUnderLayer(p, cache, frame, wireEnds); });
        layers.underKey = std::move(underKey);
    }
    if (frame.revision == 0) {
        // A new state: the parts come from their kept images where those still hold.
        blitLayer(painter, layers.under);
        paintCurrentDots(painter, cache, frame, wires);
        paintParts(painter, cache, frame, PartSelection::All);
        paintBanners(painter, cache, frame);
        return;
    }
    // Between changes only the dots and the rotors of turning motors move: the rest of the
    // picture is kept as the layer under the dots, the one over them, and the two together.
    bool stillStale = layers.still.isNull() || layers.still.size() != layers.under.size() ||
                      layers.stillUnderKey != layers.underKey;
    if (layers.revision != frame.revision || layers.transform != painter.worldTransform() ||
        layers.ratio != ratio || layers.view != viewOf(frame)) {
        renderLayer(layers.over, painter, viewOf(frame), QImage::Format_ARGB32_Premultiplied,
                    [&](QPainter& p) {
                        paintParts(p, cache, frame, PartSelection::Still);
                        paintBanners(p, cache, frame);
                    });
        layers.revision = frame.revision;
        layers.view = viewOf(frame);
        layers.transform = painter.worldTransform();
        layers.ratio = ratio;
        stillStale = true;
    }
    if (stillStale) {
        layers.still = layers.under;
        QPainter p(&layers.still);
        p.drawImage(QPointF(0, 0), layers.over);
        layers.stillUnderKey = layers.underKey;
    }
    blitLayer(painter, layers.still);
    // Where dots may lie, the layer under them comes back, then the dots, then the parts over
    // them: the same picture as all three drawn in turn, for the cost of the dots' strips.
    const QTransform device = painter.worldTransform() * QTransform::fromScale(ratio, ratio);
    const QRegion dots = currentDotsRegion(
        frame, wires, device, wholePixelsInside(device.mapRect(frame.area), layers.under.rect()));
    if (!dots.isEmpty()) {
        blitStrips(painter, layers.under, dots, ratio);
        paintCurrentDots(painter, cache, frame, wires);
        blitStrips(painter, layers.over, dots, ratio);
    }
    // A turning motor's rotor is drawn over the kept parts; it covers a part listed after the
    // motor only if the two overlap.
    paintParts(painter, cache, frame, PartSelection::Moving);
}

}  // namespace

void paintCanvasFrame(QPainter& painter, SurfaceCache& cache, const CanvasFrame& frame) {
    paintFrameLayers(painter, cache, frame);
    paintRubberBand(painter, frame);
}

}  // namespace voltaro

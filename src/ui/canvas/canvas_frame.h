#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/netlist.h"
#include "analysis/solve_result.h"
#include "model/circuit.h"
#include "model/drawing/hit_test.h"
#include "state/circuit_store.h"
#include "state/simulation.h"
#include "ui/canvas/qpainter_surface.h"

class QPainter;

namespace voltaro {

// The two theme colours the canvas paints with. An invalid colour means the theme gives
// none, and the canvas falls back to white and light grey.
struct CanvasColors {
    QColor background;
    QColor gridLine;
    // Fixed part and wire colours drawn in a theme colour instead, where they would not read
    // on this background.
    ColorSubstitutions substitutions = {};
};

// The parts and wires that nothing powers yet: every node they touch is one the solve left
// unpowered (an island without a source).
struct UnpoweredIds {
    std::unordered_set<std::string> components;
    std::unordered_set<std::string> wires;
};

// Electrical parts and the wires between them whose nodes (numbered by `nodes`, from the same
// circuit) are all among the result's unpowered ones.
UnpoweredIds unpoweredIds(const std::vector<Component>& components, const std::vector<Wire>& wires,
                          const NodeAssignment& nodes, const SolveResult& result);

// How opaque unpowered parts and wires are drawn, as a disabled control is.
inline constexpr double UNPOWERED_OPACITY = 0.4;

// Where each wire of a circuit ends: the part and terminal at either end, found once for a
// pair of lists and kept while they are the same ones (the canvas keeps one beside them), so
// that frames find no terminal by id. The first terminal with an id wins, as in the hit tests.
class WireEnds {
  public:
    WireEnds(const std::vector<Component>& components, const std::vector<Wire>& wires);

    // Whether these are the ends of exactly these lists.
    bool of(const std::vector<Component>* components, const std::vector<Wire>* wires) const {
        return components == components_ && wires == wires_;
    }
    // The ends of the wire at `index` in the list; none where no terminal has the id.
    const std::optional<TerminalOwner>& from(std::size_t index) const { return ends_[index].first; }
    const std::optional<TerminalOwner>& to(std::size_t index) const { return ends_[index].second; }
    // Any terminal by id; nullptr when none has it.
    const Terminal* terminal(std::string_view id) const;
    std::size_t size() const { return ends_.size(); }
    // Each part's branch current in the result, by the part's place in the list.
    std::vector<std::optional<double>> partCurrents(const SolveResult& result) const;
    std::size_t placeOf(const TerminalOwner& owner) const {
        return static_cast<std::size_t>(owner.component - components_->data());
    }

  private:
    const std::vector<Component>* components_;
    const std::vector<Wire>* wires_;
    std::unordered_map<std::string_view, TerminalOwner> owners_;
    std::vector<std::pair<std::optional<TerminalOwner>, std::optional<TerminalOwner>>> ends_;
    // The parts' ids in the order of the result's maps, with each part's place.
    std::vector<std::pair<std::string_view, std::size_t>> byId_;
};

// A wire being drawn: from a terminal to a loose end under the pointer.
struct PendingWire {
    std::string fromTerminalId;
    QPointF looseEnd;
};

// Everything one frame draws. Pointers are borrowed for the call; null lists count as empty.
struct CanvasFrame {
    const std::vector<Component>* components = nullptr;
    const std::vector<Wire>* wires = nullptr;
    // What is drawn as selected; null selects nothing.
    const Selection* selection = nullptr;
    const SolveResult* solveResult = nullptr;
    // Drawn muted; null mutes nothing.
    const UnpoweredIds* unpowered = nullptr;
    const OledFramebufferMap* oledFramebuffers = nullptr;
    const RgbActivityMap* rgbActivity = nullptr;
    const PartNumberMap* esp32LedLevels = nullptr;
    const PartNumberMap* buzzerTones = nullptr;
    // The ends of exactly these lists' wires, kept between frames; otherwise (null, or of
    // other lists) the frame finds them itself.
    const WireEnds* wireEnds = nullptr;
    // The current along each wire with this frame's result (wireCurrents), kept between frames;
    // used only together with wireEnds of these lists.
    const std::vector<double>* wireCurrents = nullptr;
    bool gridVisible = true;
    CanvasColors colors;
    double seconds = 0;  // the animation clock
    const PendingWire* pendingWire = nullptr;
    bool viewingPast = false;
    // The drawing area in canvas pixels: background and grid cover it. It holds the 960 x 640
    // surface and grows to take in every part.
    QRectF area{0, 0, 960, 640};
    // The part of the canvas the frame shows, in canvas pixels: banners centre on it and parts
    // outside it are not drawn. Empty: the area.
    QRectF view;
    // Readings drawn under meters: the meter's id and its text.
    std::vector<std::pair<std::string, std::string>> meterReadings;
    // The rubber band being dragged, in canvas pixels; drawn over everything, never kept.
    std::optional<QRectF> rubberBand;
    // Changes whenever anything but the animation clock changes; frames of one revision differ
    // only in what moves, so the rest of the picture is kept between them. 0: no layer of parts
    // is kept (each part's own image and the layer under the dots are still kept by what they
    // show).
    std::uint64_t revision = 0;
};

inline constexpr int CANVAS_WIDTH = 960;
inline constexpr int CANVAS_HEIGHT = 640;

// Paints the frame's view of the canvas in the painter's coordinates (canvas pixels):
// background and grid over the drawing area, wires with their current dots, the pending wire,
// the parts, then the banners and the rubber band. A still part is drawn from an image kept in
// `cache` until anything its picture shows changes.
void paintCanvasFrame(QPainter& painter, SurfaceCache& cache, const CanvasFrame& frame);

// The current along a wire as its dots show it, positive from its fromTerminal to its
// toTerminal: taken from the part at the from end (its branch current runs from terminal 0 to
// terminal 1, so it flows out at terminal 1), otherwise from the part at the to end; 0 when
// neither end has a current.
double wireCurrent(const std::vector<Component>& components, const Wire& wire,
                   const SolveResult& result);

// The current along each wire of the ends' list, by index, as wireCurrent gives it.
std::vector<double> wireCurrents(const WireEnds& ends, const SolveResult& result);

// Whether the frame shows something that moves with the animation clock (current dots on a
// wire, a turning motor); a frame without it looks the same until its state changes.
bool frameMoves(const CanvasFrame& frame);

// The drawing area for these parts: the 960 x 640 surface, grown in whole grid cells to hold
// every part's box with a margin of two cells.
QRectF drawingArea(const std::vector<Component>& components);

// The red banner's text for a result that did not converge; none for one that did.
std::optional<std::string> solveBannerText(const SolveResult& result);

inline constexpr const char* PAST_STATE_BANNER = "⏱ Viewing past state — simulation paused";

}  // namespace voltaro

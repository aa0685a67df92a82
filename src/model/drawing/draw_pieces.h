#pragma once
// Shared pieces of the part symbols, drawn in the part's own frame (centre at the origin,
// terminal 0 to the left at rotation 0). Internal to the drawing code.

#include <string_view>

#include "model/circuit.h"
#include "model/drawing/component_drawing.h"
#include "model/drawing/surface.h"

namespace voltaro::drawing {

inline constexpr Rgba PART_COLOR = Rgba::hex("#1f2937");
inline constexpr Rgba SELECTED_COLOR = Rgba::hex("#3b82f6");
inline constexpr Rgba NEGATIVE_MARK_COLOR = Rgba::hex("#dc2626");
inline constexpr Rgba POSITIVE_MARK_COLOR = Rgba::hex("#059669");
inline constexpr Rgba BROKEN_COLOR = Rgba::hex("#dc2626");
inline constexpr Rgba LABEL_COLOR = Rgba::hex("#6b7280");
inline constexpr Rgba WIRE_COLOR = Rgba::hex("#374151");
inline constexpr Rgba FLOW_COLOR = Rgba::hex("#f97316");
inline constexpr Rgba BUZZER_GLOW_COLOR = Rgba::hex("#f59e0b");
inline constexpr Rgba BOARD_LED_COLOR = Rgba::hex("#fb923c");
inline constexpr Rgba SCREEN_COLOR = Rgba::hex("#0b1220");
inline constexpr Rgba LIT_PIXEL_COLOR = Rgba::hex("#7dd3fc");

// What a symbol drawer gets: the surface already in the part's frame with the part colour
// set for stroke and fill, line width 2 and round caps and joins.
struct SymbolContext {
    Surface& surface;
    const Component& component;
    const DrawComponentOptions& options;
    double activity;  // options.activity brought into 0 to 1
};

// The symbol of a type, or nothing for a type outside the catalogue.
void drawSymbol(const SymbolContext& context);

// `closed`, or the state the part's type starts in when it has none.
bool isClosed(const Component& component);

void line(Surface& s, double x0, double y0, double x1, double y1);
void strokeCircle(Surface& s, double cx, double cy, double r);
void fillCircle(Surface& s, double cx, double cy, double r);
void text(Surface& s, std::string_view content, double x, double y, Font font,
          TextAlign align = TextAlign::Center, TextBaseline baseline = TextBaseline::Middle);
Font sans(double pixelSize, bool bold = false);

void leads(Surface& s, double gap);
void zigzag(Surface& s);
void diodeBase(Surface& s);
void diodeTrianglePath(Surface& s);
void contacts(Surface& s);
void roundBody(Surface& s, std::string_view letter);
// A turning motor's rotor at the clock's reading; nothing while it stands still.
void motorRotor(Surface& s, double activity, double seconds);
void cell(Surface& s);
void polaritySigns(Surface& s);
void lightArrows(Surface& s);

}  // namespace voltaro::drawing

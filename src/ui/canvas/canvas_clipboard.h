#pragma once
// Parts on the clipboard travel as a project file holding one circuit, so a paste works
// across circuits, projects and windows, and an exported project file pastes too.

#include <QRectF>

#include <optional>
#include <string>
#include <string_view>

#include "model/circuit.h"

namespace voltaro {

// The fragment as the text of a project file with one circuit.
std::string clipboardText(const Circuit& fragment);
// The circuit of a project file's text (its active one, or its first) when it has parts;
// none for any other text.
std::optional<Circuit> circuitFromClipboardText(std::string_view text);
// The box holding every part of the circuit, in canvas pixels; empty without parts.
QRectF fragmentBounds(const Circuit& circuit);

}  // namespace voltaro

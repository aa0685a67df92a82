#pragma once
// What the inspector's sketch block and the large editor window both show of a board.

#include <string>
#include <vector>

#include "state/circuit_store.h"

#include <QString>

class QLabel;

namespace voltaro {

inline constexpr const char* SKETCH_HINT =
    "Runs live: setup() once, then loop() repeatedly. Supports pinMode/digitalWrite/ "
    "digitalRead/analogRead/analogWrite/delay/millis/Serial and, if wired to an OLED’s "
    "SCL/SDA pins, display.* calls.";
// What else runs, said after the hint.
inline constexpr const char* SKETCH_HINT_MORE =
    "Also arrays, switch, String methods, tone(), attachInterrupt() and Serial input.";
// The sentence after the hint; its link opens the sketch-language page.
inline constexpr const char* SKETCH_HINT_LINK_TEXT = "the sketch language page";

// The installed sketch-language page (docs/sketch-language.md), or, run from the build tree,
// the source tree's; empty when neither is there.
QString sketchLanguagePage();

// The board's sketch text; empty when the part or its code is missing.
std::string boardCode(const CircuitState& state, const std::string& boardId);
// The board's error text; empty when it has none.
std::string boardError(const CircuitState& state, const std::string& boardId);
// The board's serial lines, oldest first.
const std::vector<std::string>& boardSerial(const CircuitState& state, const std::string& boardId);

// The hint under the editor, in small italic grey, with a link to the sketch-language page.
QLabel* makeSketchHint();

// The red-on-light-red box of a warning (the board's error, the out-of-range note), hidden
// until it has something to say.
QLabel* makeWarningBox(const char* objectName);

}  // namespace voltaro

#pragma once
// What the model is told about the circuit beyond the summary: each part by its readable
// name with its value and its live current and voltage, the findings, and each board's
// sketch, error and last serial lines, so that a chat answer can see what the user sees.

#include <string>
#include <vector>

#include "ai/wire_format.h"
#include "state/circuit_store.h"

namespace voltaro {

// Serial lines of each board the context ends with.
inline constexpr std::size_t CHAT_SERIAL_TAIL_LINES = 10;
// A longer sketch is cut, with a line saying so.
inline constexpr std::size_t CHAT_SKETCH_CHARS = 8000;

// Empty for an empty canvas (the summary says so). Pure.
std::string chatContext(const CircuitState& state);

// The most sketch text a diagnose request carries, so that it stays far below the backend's
// limit for a text request.
inline constexpr std::size_t DIAGNOSE_SKETCH_BYTES = 256 * 1024;

// Each board's sketch, in the circuit's order, for an explanation of the findings: none for a
// circuit too large for its summary to list every part (the explanation cannot use them
// then), and only whole sketches, as many as fit in DIAGNOSE_SKETCH_BYTES.
std::vector<BoardSketch> boardSketches(const std::vector<Component>& components);

}  // namespace voltaro

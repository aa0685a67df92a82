#pragma once
// What the simulation produces for one circuit and the views draw: one value, held whole by
// the tick result, the circuit state, a circuit's saved state and a history snapshot, so
// that saving or restoring the outputs is one assignment and a new output is one field here.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/solve_result.h"

namespace voltaro {

struct OledFramebuffer;

// Channel levels of an RGB LED, each from 0 to 1.
struct RgbLevel {
    double r = 0;
    double g = 0;
    double b = 0;

    bool operator==(const RgbLevel&) const = default;
};

// A published solve, shared by the state, the saved circuit states and the history.
using SolveResultRef = std::shared_ptr<const SolveResult>;
const SolveResultRef& emptySolveResult();  // EMPTY_SOLVE_RESULT, shared

// A committed framebuffer never changes, so every holder shares it.
using OledFramebufferRef = std::shared_ptr<const OledFramebuffer>;

using OledFramebufferMap = std::map<std::string, OledFramebufferRef, std::less<>>;     // OLED id
using BoardErrorMap = std::map<std::string, std::optional<std::string>, std::less<>>;  // board id
using SerialLineMap = std::map<std::string, std::vector<std::string>, std::less<>>;    // board id
using RgbActivityMap = std::map<std::string, RgbLevel, std::less<>>;                   // RGB LED id
using PartNumberMap = std::map<std::string, double, std::less<>>;                      // part id

// Lines of serial output kept per board.
inline constexpr std::size_t SERIAL_HISTORY_LINES = 200;

struct CircuitOutputs {
    SolveResultRef solveResult = emptySolveResult();
    OledFramebufferMap oledFramebuffers;
    BoardErrorMap esp32Errors;
    // Published: the last SERIAL_HISTORY_LINES lines of each board. In a tick result: the
    // lines printed during that tick; in a snapshot: the last few lines.
    SerialLineMap esp32Serial;
    RgbActivityMap rgbActivity;
    // How brightly each board's on-board "L" LED shines, 0 to 1: its D13 drive over 3.3 V.
    PartNumberMap esp32LedLevels;
    // The frequency in hertz of the tone each sounding buzzer plays (a board's tone() on a
    // pin wired to it).
    PartNumberMap buzzerTones;

    // The outputs part of a holder, for assigning them whole.
    CircuitOutputs& outputs() { return *this; }
    const CircuitOutputs& outputs() const { return *this; }

    bool operator==(const CircuitOutputs&) const = default;
};

// old with each board of fresh getting its new lines appended, cut to the last
// SERIAL_HISTORY_LINES. Boards absent from fresh (removed ones included) keep their lines.
SerialLineMap mergeSerial(const SerialLineMap& old, const SerialLineMap& fresh);

// The outputs to publish after a tick: the tick's own, with its new serial lines appended to
// the lines published before.
CircuitOutputs publishedAfterTick(const CircuitOutputs& before, CircuitOutputs tick);

// The outputs with only the last `lines` serial lines of each board.
CircuitOutputs withSerialTail(const CircuitOutputs& outputs, std::size_t lines);

}  // namespace voltaro

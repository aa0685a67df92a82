/*
 * Renders the live circuit as plain text for the model and picks the board sketches that go with a
 * request. chatContext assigns nodes and names the parts once, then gathers lines in a fixed
 * order: parts, solver error, findings, boards. The helpers append to or return lines, and the
 * newlines between them are added at the very end. boardSketches stands apart from that path and
 * works to a byte budget of its own. Nothing here keeps state between calls or changes its input.
 */
#include "ai/chat_context.h"

#include "analysis/circuit_summary.h"
#include "analysis/diagnostics.h"
#include "analysis/netlist.h"
#include "analysis/part_readings.h"
#include "model/format.h"
#include "model/parts/catalog.h"
#include "model/parts/part_names.h"
#include "model/parts/properties.h"

namespace voltaro {

namespace {

// The formatter is handed the magnitude and the minus is put in front, so -0.02 is formatted as
// 0.02 and then prefixed.
std::string signedText(double value, std::string (*format)(double)) {
    return value < 0 ? "-" + format(-value) : format(value);
}

// Either reading may be absent. The colon goes before whichever comes first, so a part with only a
// voltage reads "): voltage ..." and one with both reads "): current ..., voltage ...".
std::string partLine(const Component& part, const std::string& name, const PartReadings& readings) {
    std::string line = "- " + name + " (id " + part.id + ", " + componentLabel(part.type);
    const std::string value = getValueLabel(part);
    if (!value.empty()) line += ", " + value;
    line += ")";
    if (readings.current) line += ": current " + signedText(*readings.current, formatAmps);
    if (readings.voltage) {
        line += std::string(readings.current ? "," : ":") + " voltage " +
                signedText(*readings.voltage, formatVolts);
    }
    return line;
}

void boardLines(const CircuitState& state, const Component& board, const std::string& name,
                std::vector<std::string>& lines) {
    lines.push_back("Board " + name + " (id " + board.id + "):");
    const auto error = state.esp32Errors.find(board.id);
    // An entry can exist and still hold no error, so both are tested before the text is read.
    lines.push_back("  Error: " + (error != state.esp32Errors.end() && error->second
                                       ? *error->second
                                       : std::string("none")));
    std::string code = textProperty(board.properties, "code").value_or("");
    // A sketch of exactly CHAT_SKETCH_CHARS goes in whole. The notice is a C++ comment on its own
    // line because it ends up inside the code fence.
    if (code.size() > CHAT_SKETCH_CHARS) {
        code = code.substr(0, CHAT_SKETCH_CHARS) + "\n// (the rest of the sketch is left out)";
    }
    lines.push_back(code.empty() ? "  Sketch: (empty)" : "  Sketch:\n```cpp\n" + code + "\n```");
    const auto serial = state.esp32Serial.find(board.id);
    if (serial == state.esp32Serial.end() || serial->second.empty()) {
        lines.push_back("  Serial output: (none yet)");
        return;
    }
    const std::vector<std::string>& printed = serial->second;
    // The sizes are unsigned, so the comparison must come before the subtraction: 25 lines start
    // at 15, while 4 lines start at 0 instead of wrapping.
    const std::size_t from =
        printed.size() > CHAT_SERIAL_TAIL_LINES ? printed.size() - CHAT_SERIAL_TAIL_LINES : 0;
    lines.push_back("  Last serial lines:");
    for (std::size_t i = from; i < printed.size(); ++i) lines.push_back("    " + printed[i]);
}

}  // namespace

std::string chatContext(const CircuitState& state) {
    const std::vector<Component>& components = *state.components;
    // Returning here also means that solveResult and wires are dereferenced only for a circuit
    // with parts; components must always be set.
    if (components.empty()) return {};
    const SolveResult& solve = *state.solveResult;
    const NodeAssignment nodes = assignNodes(components, *state.wires);
    const auto names = readablePartNames(components);

    std::vector<std::string> lines;
    lines.push_back(
        "Live state (the simulation as it runs now). Currents are positive from a part's "
        "terminal 0 to its terminal 1; a voltage is terminal 0 minus terminal 1.");
    lines.push_back("Parts:");
    // The board loop below uses the same bound, so each board described is also in the parts list.
    // The design checks still see the whole circuit.
    const std::size_t listed = std::min(components.size(), SUMMARY_COMPONENT_LIMIT);
    for (std::size_t i = 0; i < listed; ++i) {
        lines.push_back(partLine(components[i], names.at(components[i].id),
                                 partReadings(components, nodes, i, solve)));
    }
    if (solve.error) lines.push_back("The solver reports: " + *solve.error);
    lines.push_back("Findings of the design checks:");
    const std::vector<Finding> findings =
        diagnoseCircuit(buildGraph(Circuit{state.components, state.wires}), &solve);
    if (findings.empty()) lines.push_back("- none");
    for (const Finding& finding : findings) {
        lines.push_back("- " + finding.severity + ": " + finding.message);
    }
    for (std::size_t i = 0; i < listed; ++i) {
        if (components[i].type == "esp32") {
            boardLines(state, components[i], names.at(components[i].id), lines);
        }
    }
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::vector<BoardSketch> boardSketches(const std::vector<Component>& components) {
    std::vector<BoardSketch> sketches;
    if (components.size() > SUMMARY_COMPONENT_LIMIT) return sketches;
    std::size_t bytes = 0;
    for (const Component& part : components) {
        if (part.type != "esp32") continue;
        std::string code = textProperty(part.properties, "code").value_or("");
        // A cut sketch would not compile, and would be explained as one that does not.
        if (bytes + code.size() > DIAGNOSE_SKETCH_BYTES) continue;
        // The size is added before the move, after which the string's content can no longer be
        // relied on. Skipping a sketch does not end the loop: with 200, 100 and 50 KiB, the first
        // and third are taken.
        bytes += code.size();
        sketches.push_back({part.id, std::move(code)});
    }
    return sketches;
}

}  // namespace voltaro

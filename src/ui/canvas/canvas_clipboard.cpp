/*
 * Wraps a circuit fragment as a one-circuit project file, reads such text back into a circuit, and
 * measures the box around a circuit's parts.
 */
#include "ui/canvas/canvas_clipboard.h"

#include "model/drawing/hit_test.h"
#include "model/files/project_file.h"

namespace voltaro {

std::string clipboardText(const Circuit& fragment) {
    ProjectExport file;
    file.version = PROJECT_EXPORT_VERSION;
    file.name = "Copied parts";
    file.circuits.push_back(ProjectCircuit{"clipboard", "Copied parts", fragment});
    file.activeCircuitId = "clipboard";
    return serializeProjectExport(file);
}

std::optional<Circuit> circuitFromClipboardText(std::string_view text) {
    const auto file = parseProjectExport(text, ProjectFileRules::Lenient);
    if (!file) return std::nullopt;
    const ProjectCircuit* circuit = findProjectCircuit(*file, "");
    if (circuit == nullptr || circuit->circuit.components->empty()) return std::nullopt;
    return circuit->circuit;
}

QRectF fragmentBounds(const Circuit& circuit) {
    QRectF box;
    for (const Component& part : *circuit.components) {
        const Bounds b = componentBounds(part);
        // united ignores a null rectangle, so the starting box does not pull the origin in: one
        // part at 100,100 gives just its own box.
        box = box.united(QRectF(b.left, b.top, b.width, b.height));
    }
    return box;
}

}  // namespace voltaro

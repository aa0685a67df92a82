// Writes one of the benchmark circuits as a project export file and as the equivalent SPICE
// deck, for bench/compare_ngspice to run both, and prints one line "ID A B OHMS" for each
// part whose current the comparison checks: (V(A) - V(B)) / OHMS in the deck. They stay out
// of the deck, where ngspice would keep them as comments and pay for that.
//
//   write_bench_circuit ladder PARTS FILE.json FILE.cir
//   write_bench_circuit sixty FILE.json FILE.cir

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "analysis/mna_stamps.h"
#include "analysis/netlist.h"
#include "analysis/solver.h"
#include "analysis_circuits.h"
#include "model/files/project_file.h"
#include "model/parts/properties.h"

namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Batteries as sources, resistors as resistors, a closed switch as the solver's closed
// resistance, each LED as its forward voltage, a near-ideal diode and its series resistance.
// False when the circuit holds a part without such a form.
bool writeDeck(const voltaro::Circuit& circuit, std::ostream& out, std::ostream& compared) {
    using namespace voltaro;
    const auto& parts = *circuit.components;
    const NodeAssignment nodes = assignNodes(parts, *circuit.wires);
    int ground = -1;
    for (std::size_t i = 0; i < parts.size() && ground < 0; ++i) {
        if (parts[i].type == "battery") ground = nodes.nodeOf(i, 0);
    }
    auto name = [&](int node) { return node == ground ? std::string("0") : nodeName(node); };
    out << "* voltaro benchmark circuit\n.model dideal d(is=1e-14 n=0.001)\n";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Component& part = parts[i];
        const std::string a = name(nodes.nodeOf(i, 0)), b = name(nodes.nodeOf(i, 1));
        const std::string k = std::to_string(i);
        if (part.type == "battery") {
            out << "v" << k << " " << b << " " << a << " "
                << number(numberProperty(part.properties, "voltage").value_or(0)) << "\n";
        } else if (part.type == "resistor") {
            const std::string ohms =
                number(numberProperty(part.properties, "resistance").value_or(0));
            out << "r" << k << " " << a << " " << b << " " << ohms << "\n";
            compared << part.id << " " << a << " " << b << " " << ohms << "\n";
        } else if (part.type == "switch") {
            if (boolProperty(part.properties, "closed").value_or(true)) {
                out << "rsw" << k << " " << a << " " << b << " " << number(CLOSED_SWITCH_OHMS)
                    << "\n";
            }
        } else if (part.type == "led") {
            const auto volts = ledForwardVolts(part.properties);
            if (!volts) return false;
            out << "vf" << k << " " << a << " x" << k << " " << number(*volts) << "\n";
            out << "d" << k << " x" << k << " y" << k << " dideal\n";
            out << "rs" << k << " y" << k << " " << b << " " << number(LED_SERIES_OHMS) << "\n";
            compared << part.id << " y" << k << " " << b << " " << number(LED_SERIES_OHMS) << "\n";
        } else {
            return false;
        }
    }
    out << ".op\n.end\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    voltaro::Circuit circuit;
    int paths = 0;
    if (kind == "ladder" && argc == 5) {
        circuit = voltaro::bench::ladderCircuit(std::atoi(argv[2]));
        paths = 3;
    } else if (kind == "sixty" && argc == 4) {
        circuit = voltaro::bench::sixtyPartCircuit();
        paths = 2;
    } else {
        std::fprintf(stderr,
                     "usage: write_bench_circuit ladder PARTS FILE.json FILE.cir | sixty "
                     "FILE.json FILE.cir\n");
        return 2;
    }
    voltaro::ProjectExport project;
    project.name = kind;
    project.circuits.push_back({"circuit", kind, circuit});
    project.activeCircuitId = "circuit";
    std::ofstream file(argv[paths], std::ios::binary);
    file << voltaro::serializeProjectExport(project);
    std::ofstream deck(argv[paths + 1], std::ios::binary);
    if (!writeDeck(circuit, deck, std::cout)) {
        std::fprintf(stderr, "write_bench_circuit: a part has no SPICE form\n");
        return 1;
    }
    return file.good() && deck.good() ? 0 : 1;
}

// Writes one of the benchmark circuits as a project export file, for tools outside the build
// (the comparison with another simulator) to read.
//
//   write_bench_circuit ladder PARTS FILE
//   write_bench_circuit sixty FILE

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "analysis_circuits.h"
#include "model/files/project_file.h"

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    voltaro::Circuit circuit;
    const char* path = nullptr;
    if (kind == "ladder" && argc == 4) {
        circuit = voltaro::bench::ladderCircuit(std::atoi(argv[2]));
        path = argv[3];
    } else if (kind == "sixty" && argc == 3) {
        circuit = voltaro::bench::sixtyPartCircuit();
        path = argv[2];
    } else {
        std::fprintf(stderr, "usage: write_bench_circuit ladder PARTS FILE | sixty FILE\n");
        return 2;
    }
    voltaro::ProjectExport project;
    project.name = kind;
    project.circuits.push_back({"circuit", kind, circuit});
    project.activeCircuitId = "circuit";
    std::ofstream out(path, std::ios::binary);
    out << voltaro::serializeProjectExport(project);
    return out.good() ? 0 : 1;
}

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/circuit.h"
#include "model/files/circuit_json.h"
#include "model/files/json_text.h"
#include "model/result.h"

namespace voltaro {

struct ProjectCircuit {
    std::string id;
    std::string name;
    Circuit circuit;
};

// The content of a project export file.
struct ProjectExport {
    double version = 2;
    std::string name;
    std::vector<ProjectCircuit> circuits;
    std::string activeCircuitId;
};

inline constexpr int PROJECT_EXPORT_VERSION = 2;

enum class ProjectFileRules {
    // Import: `version` (any number), `name`, `activeCircuitId` and a non-empty `circuits`
    // list are all required.
    Import,
    // Command-line tools: only the `circuits` list is required.
    Lenient,
};

OrderedJson projectCircuitToJson(const ProjectCircuit& circuit);
// The same form written straight to text, one or a list of them.
void writeProjectCircuit(JsonWriter& writer, const ProjectCircuit& circuit);
void writeProjectCircuits(JsonWriter& writer, const std::vector<ProjectCircuit>& circuits);
Result<ProjectCircuit> projectCircuitFromJson(const OrderedJson& json,
                                              UnknownTypes unknown = UnknownTypes::Refuse);

// Members exactly `version`, `name`, `circuits`, `activeCircuitId`, indented by two spaces.
std::string serializeProjectExport(const ProjectExport& file);
Result<ProjectExport> parseProjectExport(JsonText text,
                                         ProjectFileRules rules = ProjectFileRules::Import);
// The same through a JSON tree: what parseProjectExport falls back on for a file that does not
// read, to give the reason. Kept callable so that tests and the fuzzer compare the two.
Result<ProjectExport> parseProjectExportFromTree(std::string_view text,
                                                 ProjectFileRules rules = ProjectFileRules::Import);

// The circuit a command names: by id first, then by name; an empty choice means the file's
// active circuit, or its first when the active id names none.
const ProjectCircuit* findProjectCircuit(const ProjectExport& file, std::string_view idOrName);

}  // namespace voltaro

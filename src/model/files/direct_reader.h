#pragma once
// Reads project files and stored circuits straight into records with simdjson On-Demand, with
// no JSON tree in between. Only the good case is handled here: any text that does not read
// (bad JSON, a limit passed, a record that cannot be a part) gives none, and the caller then
// reads it the tree way, which finds the same outcome and words the reason. So every check,
// limit and message stays in one place, and a good file never builds a tree.

#include <optional>
#include <string_view>

#include "model/circuit.h"
#include "model/files/circuit_json.h"
#include "model/files/project_file.h"

namespace voltaro {

std::optional<ProjectExport> readProjectExportDirect(std::string_view text, ProjectFileRules rules);

// A stored {"components": [...], "wires": [...]} circuit.
std::optional<Circuit> readCircuitDirect(std::string_view text, UnknownTypes unknown);

}  // namespace voltaro

#pragma once
// The store's list of projects: how it is kept as text and read back.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/files/project_file.h"

namespace voltaro {

struct Project {
    std::string id;
    std::string name;
    std::vector<ProjectCircuit> circuits;  // never empty; tab order
    std::string activeCircuitId;
    double updatedAt = 0;  // wall milliseconds
};

// The stored form: compact JSON of the whole list, each project with members id, name,
// circuits, activeCircuitId, updatedAt.
std::string serializeProjectList(const std::vector<Project>& projects);

// Reads a stored list, upgrading one-circuit projects of the older form ({id, name,
// updatedAt, circuit}) to a single circuit "<id>-circuit-1" named "Circuit 1". None when the
// text is not JSON, not a list, or holds an entry in neither form. Parts of types this version
// does not know are kept.
std::optional<std::vector<Project>> parseProjectList(JsonText text);
// The same through a JSON tree, which parseProjectList falls back on for a text it cannot read
// without one. Kept callable so that tests and the fuzzer compare the two.
std::optional<std::vector<Project>> parseProjectListFromTree(std::string_view text);

// A circuit stored on its own ({"components": [...], "wires": [...]}), as the oldest saves
// kept it; parts of unknown types are kept. The reason when it does not read.
Result<Circuit> parseStoredCircuit(JsonText text);

}  // namespace voltaro

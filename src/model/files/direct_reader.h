#pragma once
// Reads project files and stored circuits straight into records with simdjson On-Demand, with
// no JSON tree in between. Only the good case is handled here: any text that does not read
// (bad JSON, a limit passed, a record that cannot be a part) gives none, and the caller then
// reads it the tree way, which finds the same outcome and words the reason. So every check,
// limit and message stays in one place, and a good file never builds a tree.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/circuit.h"
#include "model/files/circuit_json.h"
#include "model/files/json_text.h"
#include "model/files/project_file.h"
#include "model/node_numbering.h"

namespace voltaro {

std::optional<ProjectExport> readProjectExportDirect(JsonText text, ProjectFileRules rules);

// A stored {"components": [...], "wires": [...]} circuit.
std::optional<Circuit> readCircuitDirect(JsonText text, UnknownTypes unknown);

// One entry of the store's project list with the members either of its forms uses: the
// current one (`circuits`, `activeCircuitId`) or the older one-circuit form (`circuit`).
// Which form an entry is in is the list reader's call, made the same way for both readers.
struct StoredProjectEntry {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<double> updatedAt;
    std::optional<std::string> activeCircuitId;
    // Set when `circuits` is a list; an empty list also when one of its entries is unreadable.
    std::optional<std::vector<ProjectCircuit>> circuits;
    // Set when `circuit` reads as a circuit.
    std::optional<Circuit> circuit;
};

// The stored project list, each entry read as far as its members go; none for a text that
// is not a list of objects or holds any member that does not read.
std::optional<std::vector<StoredProjectEntry>> readProjectListDirect(JsonText text);

// A project file read only as far as a solve's size check and its broken-part marks go, so
// that a circuit too large to solve is refused before its records are built. Each circuit
// keeps its id and name; each part its id, type and, of its properties, only a number
// "resistance"; terminals and wires are left out, and the node each terminal is on is given
// instead, numbered as wires join terminals. None for any text that would not read as a
// project file under the same rules.
using OutlinedNodes = NodeNumbering;
struct ProjectOutline {
    ProjectExport file;
    std::vector<OutlinedNodes> nodes;  // one per circuit
};
std::optional<ProjectOutline> readProjectOutline(JsonText text, ProjectFileRules rules);

// readProjectExportDirect with the outline looked at first: when stop(outline) is true and
// the text reads, no record is built and the read is stopped. The outline stop sees is not
// yet known to come from a text that reads: act on it only once the read says stopped. The
// text is parsed once for all of this.
struct OutlinedRead {
    bool stopped = false;
    std::optional<ProjectExport> file;  // none when stopped or the text does not read
};
OutlinedRead readProjectExportOutlined(JsonText text, ProjectFileRules rules,
                                       const std::function<bool(ProjectOutline&)>& stop);

}  // namespace voltaro

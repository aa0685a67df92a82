#pragma once

#include <memory>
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

// The store's projects, in creation order; shared and never changed once published.
using ProjectList = std::shared_ptr<const std::vector<Project>>;

const ProjectList& emptyProjectList();
inline ProjectList makeProjectList(std::vector<Project> projects) {
    return std::make_shared<const std::vector<Project>>(std::move(projects));
}

// The project's circuit named by its activeCircuitId, or its first; null when it has none.
const ProjectCircuit* activeCircuitOf(const Project& project);
const Project* findProject(const ProjectList& projects, std::string_view id);

// The stored form: compact JSON of the whole list, each project with members id, name,
// circuits, activeCircuitId, updatedAt.
std::string serializeProjectList(const std::vector<Project>& projects);

// Reads a stored list, upgrading one-circuit projects of the older form ({id, name,
// updatedAt, circuit}) to a single circuit "<id>-circuit-1" named "Circuit 1". None when the
// text is not JSON, not a list, or holds an entry in neither form.
std::optional<std::vector<Project>> parseProjectList(std::string_view text);

}  // namespace voltaro

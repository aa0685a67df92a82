#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/files/project_list.h"

namespace voltaro {

// The store's projects, in creation order; shared and never changed once published.
using ProjectList = std::shared_ptr<const std::vector<Project>>;

const ProjectList& emptyProjectList();
inline ProjectList makeProjectList(std::vector<Project> projects) {
    return std::make_shared<const std::vector<Project>>(std::move(projects));
}

// The project's circuit named by its activeCircuitId, or its first; null when it has none.
const ProjectCircuit* activeCircuitOf(const Project& project);
const Project* findProject(const ProjectList& projects, std::string_view id);

}  // namespace voltaro

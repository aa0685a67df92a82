/*
 * Finds projects and circuits by linear search and returns pointers into the caller's data, valid
 * only while that data lives unchanged.
 */
#include "state/project.h"

namespace voltaro {

const ProjectList& emptyProjectList() {
    static const ProjectList EMPTY = std::make_shared<const std::vector<Project>>();
    return EMPTY;
}

const ProjectCircuit* activeCircuitOf(const Project& project) {
    for (const auto& circuit : project.circuits) {
        if (circuit.id == project.activeCircuitId) return &circuit;
    }
    return project.circuits.empty() ? nullptr : &project.circuits.front();
}

const Project* findProject(const ProjectList& projects, std::string_view id) {
    // A null list counts as an empty one, so callers need no check of their own.
    if (!projects) return nullptr;
    for (const auto& project : *projects) {
        if (project.id == id) return &project;
    }
    return nullptr;
}

}  // namespace voltaro

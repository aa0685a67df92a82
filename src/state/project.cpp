#include "state/project.h"

#include "model/files/json_reader.h"

namespace voltaro {

namespace {

using Json = nlohmann::ordered_json;

bool isText(const Json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string();
}

bool isNumber(const Json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_number();
}

std::optional<Project> currentForm(const Json& json) {
    if (!isText(json, "id") || !isText(json, "name") || !isNumber(json, "updatedAt") ||
        !isText(json, "activeCircuitId")) {
        return std::nullopt;
    }
    auto circuits = json.find("circuits");
    if (circuits == json.end() || !circuits->is_array() || circuits->empty()) return std::nullopt;
    Project project;
    for (const auto& item : *circuits) {
        auto circuit = projectCircuitFromJson(item, UnknownTypes::Keep);
        if (!circuit) return std::nullopt;
        project.circuits.push_back(std::move(circuit).value());
    }
    project.id = json["id"].get<std::string>();
    project.name = json["name"].get<std::string>();
    project.activeCircuitId = json["activeCircuitId"].get<std::string>();
    project.updatedAt = json["updatedAt"].get<double>();
    return project;
}

std::optional<Project> olderForm(const Json& json) {
    if (!isText(json, "id") || !isText(json, "name") || !isNumber(json, "updatedAt")) {
        return std::nullopt;
    }
    auto circuits = json.find("circuits");
    if (circuits != json.end() && circuits->is_array()) return std::nullopt;
    auto circuit = json.find("circuit");
    if (circuit == json.end()) return std::nullopt;
    auto content = circuitFromJson(*circuit, UnknownTypes::Keep);
    if (!content) return std::nullopt;
    Project project;
    project.id = json["id"].get<std::string>();
    project.name = json["name"].get<std::string>();
    project.updatedAt = json["updatedAt"].get<double>();
    project.activeCircuitId = project.id + "-circuit-1";
    project.circuits.push_back(
        ProjectCircuit{project.activeCircuitId, "Circuit 1", std::move(content).value()});
    return project;
}

}  // namespace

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
    if (!projects) return nullptr;
    for (const auto& project : *projects) {
        if (project.id == id) return &project;
    }
    return nullptr;
}

std::string serializeProjectList(const std::vector<Project>& projects) {
    Json list = Json::array();
    for (const auto& project : projects) {
        Json json = Json::object();
        json["id"] = project.id;
        json["name"] = project.name;
        Json circuits = Json::array();
        for (const auto& circuit : project.circuits)
            circuits.push_back(projectCircuitToJson(circuit));
        json["circuits"] = std::move(circuits);
        json["activeCircuitId"] = project.activeCircuitId;
        json["updatedAt"] = jsonNumber(project.updatedAt);
        list.push_back(std::move(json));
    }
    // A user's text that is not valid UTF-8 must not stop the save.
    return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::vector<Project>> parseProjectList(std::string_view text) {
    auto read = readJson(text);
    if (!read || !read->is_array()) return std::nullopt;
    const Json& json = read.value();
    std::vector<Project> projects;
    projects.reserve(json.size());
    for (const auto& item : json) {
        if (!item.is_object()) return std::nullopt;
        std::optional<Project> project = currentForm(item);
        if (!project) project = olderForm(item);
        if (!project) return std::nullopt;
        projects.push_back(std::move(*project));
    }
    return projects;
}

}  // namespace voltaro

/*
 * Writes the stored project list as compact JSON and reads it back, accepting a current and an
 * older form of entry. The direct reader and the tree reader both fill StoredProjectEntry values,
 * and projectsFromEntries then turns those into projects. The list is all or nothing: one entry
 * that makes no project gives none for the whole list. A single stored circuit is read here as
 * well, trying the direct reader before the tree and keeping unknown part types.
 */
#include "model/files/project_list.h"

#include "model/files/direct_reader.h"
#include "model/files/json_reader.h"
#include "model/files/json_writer.h"

namespace voltaro {

namespace {

// The pointer looks into json's own string and is null when the member is missing or not a text.
const std::string* textMember(const OrderedJson& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::string> optionalText(const OrderedJson& json, const char* key) {
    const std::string* text = textMember(json, key);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// A member that is missing or of the wrong type is left unset instead of failing, so that
// projectFromEntry alone decides whether the entry will do.
StoredProjectEntry entryFromJson(const OrderedJson& json) {
    StoredProjectEntry entry;
    entry.id = optionalText(json, "id");
    entry.name = optionalText(json, "name");
    entry.activeCircuitId = optionalText(json, "activeCircuitId");
    if (auto updated = json.find("updatedAt"); updated != json.end() && updated->is_number()) {
        entry.updatedAt = updated->get<double>();
    }
    if (auto circuits = json.find("circuits"); circuits != json.end() && circuits->is_array()) {
        entry.circuits.emplace();
        for (const auto& item : *circuits) {
            auto circuit = projectCircuitFromJson(item, UnknownTypes::Keep);
            if (!circuit) {
                // The list is emptied but stays set, so the entry is refused as a broken current
                // form and never taken for the older one.
                entry.circuits->clear();
                break;
            }
            entry.circuits->push_back(std::move(circuit).value());
        }
    }
    if (auto circuit = json.find("circuit"); circuit != json.end()) {
        if (auto content = circuitFromJson(*circuit, UnknownTypes::Keep)) {
            entry.circuit = std::move(content).value();
        }
    }
    return entry;
}

// Which form an entry is in: with a `circuits` list it is the current form or none at all.
std::optional<Project> projectFromEntry(StoredProjectEntry&& entry) {
    // Both forms need these three. They are checked before anything is moved out of the entry.
    if (!entry.id || !entry.name || !entry.updatedAt) return std::nullopt;
    Project project;
    project.id = std::move(*entry.id);
    project.name = std::move(*entry.name);
    project.updatedAt = *entry.updatedAt;
    if (entry.circuits) {
        // A circuits list settles the form, so a circuit member beside it cannot rescue an entry
        // whose list is empty or whose active id is missing.
        if (!entry.activeCircuitId || entry.circuits->empty()) return std::nullopt;
        project.circuits = std::move(*entry.circuits);
        project.activeCircuitId = std::move(*entry.activeCircuitId);
        return project;
    }
    if (!entry.circuit) return std::nullopt;
    // The older form has no circuit id, so one is derived from the project's: p7 gives
    // p7-circuit-1, the same on every read. It uses project.id because entry.id has been moved
    // from.
    project.activeCircuitId = project.id + "-circuit-1";
    project.circuits.push_back(
        ProjectCircuit{project.activeCircuitId, "Circuit 1", std::move(*entry.circuit)});
    return project;
}

// Keeps the entries' order. An empty list gives an empty vector, which callers must tell apart
// from none.
std::optional<std::vector<Project>> projectsFromEntries(std::vector<StoredProjectEntry> entries) {
    std::vector<Project> projects;
    projects.reserve(entries.size());
    for (auto& entry : entries) {
        auto project = projectFromEntry(std::move(entry));
        if (!project) return std::nullopt;
        projects.push_back(std::move(*project));
    }
    return projects;
}

}  // namespace

std::string serializeProjectList(const std::vector<Project>& projects) {
    std::string out;
    // A user's text that is not valid UTF-8 must not stop the save: the writer replaces it.
    JsonWriter writer(out, -1);
    writer.beginArray();
    for (const auto& project : projects) {
        writer.beginObject();
        writer.textMember("id", project.id);
        writer.textMember("name", project.name);
        writer.key("circuits");
        writeProjectCircuits(writer, project.circuits);
        writer.textMember("activeCircuitId", project.activeCircuitId);
        writer.numberMember("updatedAt", project.updatedAt);
        writer.endObject();
    }
    writer.endArray();
    return out;
}

// Once the direct reader gives entries their verdict is final: an entry that makes no project
// gives none without a second try through the tree.
std::optional<std::vector<Project>> parseProjectList(JsonText text) {
    // What reads without a tree is decided exactly as the tree's entries would be.
    if (auto entries = readProjectListDirect(text)) return projectsFromEntries(std::move(*entries));
    return parseProjectListFromTree(text.text());
}

std::optional<std::vector<Project>> parseProjectListFromTree(std::string_view text) {
    auto read = readJson(text);
    if (!read || !read->is_array()) return std::nullopt;
    std::vector<StoredProjectEntry> entries;
    entries.reserve(read->size());
    for (const auto& item : read.value()) {
        if (!item.is_object()) return std::nullopt;
        entries.push_back(entryFromJson(item));
    }
    return projectsFromEntries(std::move(entries));
}

// On failure the reason comes from whichever tree step failed, the JSON parse or the reading of
// the circuit, and is passed on unchanged.
Result<Circuit> parseStoredCircuit(JsonText text) {
    if (auto direct = readCircuitDirect(text, UnknownTypes::Keep)) {
        return Result<Circuit>::success(std::move(*direct));
    }
    auto json = readJson(text.text());
    if (!json) return Result<Circuit>::failure(json.error());
    return circuitFromJson(json.value(), UnknownTypes::Keep);
}

}  // namespace voltaro

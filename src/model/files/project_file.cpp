/*
 * Turns project records into JSON text and back, and picks one circuit out of a file that was
 * read. Writing streams each member through JsonWriter. Reading tries the direct reader first and
 * parses the same text again as a tree only when that gives none. The tree's checks run in a fixed
 * order and stop at the first failure, so a file with several faults reports just one.
 */
#include "model/files/project_file.h"

#include "model/files/direct_reader.h"
#include "model/files/json_reader.h"
#include "model/files/json_writer.h"

namespace voltaro {

// Members keep the order they are added in, which is the order writeProjectCircuit writes; change
// the two together or the forms drift apart.
OrderedJson projectCircuitToJson(const ProjectCircuit& circuit) {
    OrderedJson json = OrderedJson::object();
    json["id"] = circuit.id;
    json["name"] = circuit.name;
    json["circuit"] = circuitToJson(circuit.circuit);
    return json;
}

Result<ProjectCircuit> projectCircuitFromJson(const OrderedJson& json, UnknownTypes unknown) {
    using R = Result<ProjectCircuit>;
    if (!json.is_object()) return R::failure("a circuit entry is not an object");
    auto id = json.find("id");
    auto name = json.find("name");
    auto circuit = json.find("circuit");
    // The id is checked before the rest because the later messages name the circuit by it.
    if (id == json.end() || !id->is_string()) return R::failure("a circuit entry has no text id");
    const std::string idText = id->get<std::string>();
    if (name == json.end() || !name->is_string()) {
        return R::failure("circuit " + idText + " has no text name");
    }
    if (circuit == json.end()) return R::failure("circuit " + idText + " has no circuit");
    auto content = circuitFromJson(*circuit, unknown);
    if (!content) return R::failure("circuit " + idText + ": " + content.error());
    return R::success(ProjectCircuit{idText, name->get<std::string>(), std::move(content).value()});
}

void writeProjectCircuit(JsonWriter& writer, const ProjectCircuit& circuit) {
    writer.beginObject();
    writer.textMember("id", circuit.id);
    writer.textMember("name", circuit.name);
    writer.key("circuit");
    writeCircuit(writer, circuit.circuit);
    writer.endObject();
}

void writeProjectCircuits(JsonWriter& writer, const std::vector<ProjectCircuit>& circuits) {
    writer.beginArray();
    for (const auto& circuit : circuits) writeProjectCircuit(writer, circuit);
    writer.endArray();
}

std::string serializeProjectExport(const ProjectExport& file) {
    std::string out;
    // Two spaces per level; the version goes out as a whole number where it is one, so 2.0 is
    // written as 2.
    JsonWriter writer(out, 2);
    writer.beginObject();
    writer.numberMember("version", file.version);
    writer.textMember("name", file.name);
    writer.key("circuits");
    writeProjectCircuits(writer, file.circuits);
    writer.textMember("activeCircuitId", file.activeCircuitId);
    writer.endObject();
    return out;
}

Result<ProjectExport> parseProjectExport(JsonText text, ProjectFileRules rules) {
    // A file that reads is read without a tree; any other goes the tree way, which words why.
    if (auto direct = readProjectExportDirect(text, rules)) {
        return Result<ProjectExport>::success(std::move(*direct));
    }
    return parseProjectExportFromTree(text.text(), rules);
}

Result<ProjectExport> parseProjectExportFromTree(std::string_view text, ProjectFileRules rules) {
    using R = Result<ProjectExport>;
    auto read = readJson(text);
    if (!read) return R::failure("not a JSON file: " + read.error());
    const OrderedJson& json = read.value();
    if (!json.is_object()) return R::failure("the file is not a JSON object");

    // Under the lenient rules a member that is missing or of the wrong type keeps its default:
    // version stays 2, name and activeCircuitId stay empty. Under the import rules either case is
    // a failure.
    const bool strict = rules == ProjectFileRules::Import;
    ProjectExport file;
    auto version = json.find("version");
    if (version != json.end() && version->is_number()) {
        file.version = version->get<double>();
    } else if (strict) {
        return R::failure("the file has no number \"version\"");
    }
    auto name = json.find("name");
    if (name != json.end() && name->is_string()) {
        file.name = name->get<std::string>();
    } else if (strict) {
        return R::failure("the file has no text \"name\"");
    }
    auto active = json.find("activeCircuitId");
    if (active != json.end() && active->is_string()) {
        file.activeCircuitId = active->get<std::string>();
    } else if (strict) {
        return R::failure("the file has no text \"activeCircuitId\"");
    }

    auto circuits = json.find("circuits");
    if (circuits == json.end() || !circuits->is_array()) {
        return R::failure("the file has no \"circuits\" list");
    }
    // The lenient rules let an empty list through, which is why findProjectCircuit has to cope
    // with a file without circuits.
    if (strict && circuits->empty()) return R::failure("the file's \"circuits\" list is empty");
    for (const auto& item : *circuits) {
        // Unknown part types are refused here by the default argument, and one circuit that fails
        // makes the whole file fail.
        auto circuit = projectCircuitFromJson(item);
        if (!circuit) return R::failure(circuit.error());
        file.circuits.push_back(std::move(circuit).value());
    }
    return R::success(std::move(file));
}

// The result points into file.circuits, so it holds only while the file lives and that list is
// unchanged. Null means no circuits or no match; among duplicates the first in file order wins.
const ProjectCircuit* findProjectCircuit(const ProjectExport& file, std::string_view idOrName) {
    if (file.circuits.empty()) return nullptr;
    if (idOrName.empty()) {
        for (const auto& circuit : file.circuits) {
            if (circuit.id == file.activeCircuitId) return &circuit;
        }
        return &file.circuits.front();
    }
    // All ids are tried before any name: with circuits (id a, name b) and (id b, name c), asking
    // for b gives the second.
    for (const auto& circuit : file.circuits) {
        if (circuit.id == idOrName) return &circuit;
    }
    for (const auto& circuit : file.circuits) {
        if (circuit.name == idOrName) return &circuit;
    }
    return nullptr;
}

}  // namespace voltaro

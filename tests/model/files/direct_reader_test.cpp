// The project file reader without a tree against the tree reader it replaces, and the writer
// without a tree against dumping a tree: the same outcome, records, messages and bytes.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/files/direct_reader.h"
#include "model/files/project_file.h"

namespace voltaro {
namespace {

namespace fs = std::filesystem;

// Everything a reader gives back, in a form where any difference shows: the error text, or
// the written file plus what writing normalises away (number kinds inside properties, the
// exact version).
std::string outcome(const Result<ProjectExport>& read) {
    if (!read) return "refused: " + read.error();
    char version[40];
    std::snprintf(version, sizeof version, "%.17g", read->version);
    std::string text = std::string("version ") + version + "\n" + serializeProjectExport(*read);
    for (const auto& circuit : read->circuits) {
        for (const auto& component : *circuit.circuit.components) {
            text += "\n" + component.id + " " + component.properties.dump();
        }
    }
    return text;
}

// The export as the tree writer made it.
std::string dumpedFromTree(const ProjectExport& file) {
    OrderedJson json = OrderedJson::object();
    json["version"] = jsonNumber(file.version);
    json["name"] = file.name;
    OrderedJson circuits = OrderedJson::array();
    for (const auto& circuit : file.circuits) circuits.push_back(projectCircuitToJson(circuit));
    json["circuits"] = std::move(circuits);
    json["activeCircuitId"] = file.activeCircuitId;
    return json.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The checked-in project files: the examples, the command-line fixtures, the benchmark's and
// the fuzzer's corpus (which holds hostile files too).
std::vector<fs::path> fixtureFiles() {
    const fs::path root = fs::path(VOLTARO_TEST_SOURCE_DIR) / ".." / "..";
    std::vector<fs::path> files;
    for (const fs::path& folder :
         {root / "examples", root / "tests" / "cli" / "data",
          root / "fuzz" / "corpus" / "project_file_fuzz", root / "bench"}) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const auto ext = entry.path().extension();
            if (folder.filename() == "project_file_fuzz" || ext == ".json") {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

std::string component(const std::string& id, const std::string& extra,
                      const std::string& properties) {
    return R"({"id":")" + id + R"(","type":"resistor","x":40,"y":-80.5,"rotation":90)" + extra +
           R"(,"terminals":[{"id":")" + id + R"(a"},{"id":")" + id + R"(b","label":"L"}],)" +
           R"("properties":)" + properties + "}";
}

std::string project(const std::string& components, const std::string& wires = "",
                    const std::string& head = R"("version":2,"name":"P","activeCircuitId":"c")") {
    return "{" + head + R"(,"circuits":[{"id":"c","name":"C","circuit":{"components":[)" +
           components + R"(],"wires":[)" + wires + "]}}]}";
}

std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// Texts each reader must treat alike: good files in unusual spellings, and files that must be
// refused for every kind of reason the tree reader knows.
std::vector<std::string> craftedTexts() {
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::string r = component("r", "", R"({"resistance":220})");
    return {
        project(r),
        project(r, R"({"id":"w","fromTerminal":"ra","toTerminal":"rb"})"),
        // Unknown members, their key order, repeated keys (the last wins in the first's place)
        // and every kind of value inside properties.
        project(component("r", R"(,"note":{"a":[1,{"b":null}],"c":true})",
                          R"({"z":1,"a":2.50,"z":3,"big":18446744073709551615,"neg":-0,)"
                          R"("negf":-0.0,"tiny":5e-324,"e":1E5,"s":"\u00e9\ud83d\ude00\n",)"
                          R"("n":null,"t":[true,false,{}],"o":{"k":{"j":[]}}})")),
        project(component("r", "", R"({"resistance":1e308,"resistance":5})")),
        project(component("r", R"(,"x":"left","y":null,"rotation":-450.7)", "{}")),
        project(component("r", R"(,"properties":{"first":1})", R"({"second":2})")),
        project(component("r", "", R"([1,2])")),
        project(R"({"i\u0064":"r","type":"resistor","terminals":[{"id":"a"},{"id":"b"}]})"),
        project(r, "", R"("version":2.5,"version":3,"name":"\u0000x","activeCircuitId":"c")"),
        project(r, "", R"("name":"Lenient only")"),
        std::string(" \t\n") + project(r) + "\n\r ",
        // Nested exactly as deep as allowed: the properties are the seventh level.
        project(component("r", "", R"({"x":)" + nested(505) + "}")),
        // Refused, each for its own reason.
        project(component("r", "", R"({"resistance":1e400})")),
        project(component("r", "", R"({"resistance":123456789012345678901234567890})")),
        project(component("r", "", R"({"x":)" + deep + "}")),
        project(component("r", "", R"({"x":)" + nested(506) + "}")),
        project(component("r", R"(,"note":[1,tru])", "{}")),
        project(component("r", R"(,"note":"\ud800")", "{}")),
        project(component("r", "", "{\"s\":\"a\x01\"}")),
        project(component("r", "", "{\"s\":\"\xff\"}")),
        project(R"({"id":"r","type":"teleporter","terminals":[]})"),
        project(R"({"id":"r","type":"resistor","terminals":[{"id":"a"}]})"),
        project(R"({"id":"r","type":"resistor","terminals":[{"id":"a"},{"id":7}]})"),
        project(
            R"({"id":"r","type":"resistor","terminals":[{"id":"a"},{"id":"b"}],"terminals":5})"),
        project(R"({"type":"resistor","terminals":[{"id":"a"},{"id":"b"}]})"),
        project(r, R"({"id":"w","fromTerminal":"ra"})"),
        project(r, R"([])"),
        project(r) + "x",
        project(r) + "]",
        project(r) + "{}",
        "\xef\xbb\xbf" + project(r),
        project(r).substr(0, 60),
        "[" + project(r) + "]",
        R"({"version":2,"name":"P","activeCircuitId":"c","circuits":[]})",
        R"({"version":2,"name":"P","activeCircuitId":"c","circuits":{}})",
        R"({"version":2,"name":"P","activeCircuitId":"c","circuits":[{"id":"c","name":"C"}]})",
        R"({"circuits":[{"id":"c","name":"C","circuit":{"components":[],"wires":[]}}]})",
        "",
        "null",
        "{}",
        deep,
    };
}

TEST(DirectReader, ReadsEveryFileAsTheTreeReaderDoes) {
    std::vector<std::string> texts = craftedTexts();
    const auto files = fixtureFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) texts.push_back(readAll(path));

    int direct = 0;
    for (const std::string& text : texts) {
        // Read from a string with room past its end, in place, and from a view, copied.
        std::string roomy = text;
        roomy.reserve(text.size() + 64);
        for (ProjectFileRules rules : {ProjectFileRules::Import, ProjectFileRules::Lenient}) {
            const auto read = parseProjectExport(std::string_view(text), rules);
            EXPECT_EQ(outcome(read), outcome(parseProjectExportFromTree(text, rules)))
                << text.substr(0, 300);
            EXPECT_EQ(outcome(parseProjectExport(roomy, rules)), outcome(read))
                << text.substr(0, 300);
            // A file is read without a tree exactly when it reads at all, but for integers
            // beyond 64 bits, which only the tree reader turns into doubles.
            const bool wideInteger = text.find("123456789012345678901234567890") != text.npos;
            EXPECT_EQ(readProjectExportDirect(text, rules).has_value(), read.ok() && !wideInteger)
                << text.substr(0, 300);
            // The outline that sizes a circuit up applies the same checks.
            EXPECT_EQ(readProjectOutline(text, rules).has_value(), read.ok() && !wideInteger)
                << text.substr(0, 300);
            if (read) ++direct;
        }
    }
    // The good spellings above and the fixtures must really have gone the direct way.
    EXPECT_GE(direct, 20);
}

TEST(DirectReader, ReadsAStoredCircuit) {
    const std::string text =
        R"({"wires":[{"id":"w","fromTerminal":"ra","toTerminal":"rb"}],"components":[)" +
        component("r", "", R"({"b":1,"a":2})") +
        R"(,{"id":"n","type":"newer-part","terminals":[{"id":"n0"}]}]})";
    auto kept = readCircuitDirect(text, UnknownTypes::Keep);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->components->size(), 2u);
    EXPECT_EQ(kept->components->at(0).properties.dump(), R"({"b":1,"a":2})");
    EXPECT_EQ(kept->components->at(0).terminals.at(1).componentId, "r");
    EXPECT_EQ(kept->components->at(0).rotation, 90);
    EXPECT_EQ(kept->components->at(1).type, "newer-part");
    ASSERT_EQ(kept->wires->size(), 1u);
    EXPECT_EQ(kept->wires->at(0).toTerminal, "rb");
    EXPECT_FALSE(readCircuitDirect(text, UnknownTypes::Refuse));
}

TEST(ProjectFileWriter, WritesTheBytesOfTheTreeAndReadsBackToThem) {
    int written = 0;
    std::vector<std::string> texts = craftedTexts();
    for (const auto& path : fixtureFiles()) texts.push_back(readAll(path));
    for (const std::string& text : texts) {
        auto read = parseProjectExport(text, ProjectFileRules::Lenient);
        if (!read) continue;
        ++written;
        const std::string saved = serializeProjectExport(*read);
        EXPECT_EQ(saved, dumpedFromTree(*read)) << text.substr(0, 300);
        auto again = parseProjectExport(saved, ProjectFileRules::Lenient);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(serializeProjectExport(*again), saved);
    }
    EXPECT_GE(written, 10);
}

TEST(ProjectFileWriter, KeepsOddTextsAndNumbersAsTheTreeDumpDoes) {
    ProjectExport file;
    file.version = 2.5;
    file.name = "bad \xff utf-8, \"quotes\", tab\t, \x01 and \u00e9";
    Component part;
    part.id = "r";
    part.type = "resistor";
    part.x = -0.0;
    part.y = 1e300;
    part.properties = OrderedJson::parse(R"({"z":{},"a":[],"f":2.0,"g":0.1,"h":[1.5,{"q":-3}]})");
    part.terminals = {Terminal{"a", "r", 1e-7, 9007199254740993.0, std::nullopt, "SDA"}};
    file.circuits.push_back(ProjectCircuit{"c", "", Circuit{makeComponentList({part})}});
    file.circuits.push_back(ProjectCircuit{"d", "empty", Circuit{}});
    EXPECT_EQ(serializeProjectExport(file), dumpedFromTree(file));
    file.circuits.clear();
    EXPECT_EQ(serializeProjectExport(file), dumpedFromTree(file));
}

}  // namespace
}  // namespace voltaro

// The store's project list read without a tree against the tree reader, and written without a
// tree against dumping one: the same projects, the same refusals, the same bytes.

#include "model/files/project_list.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/files/direct_reader.h"
#include "model/files/json_reader.h"

namespace voltaro {
namespace {

// Everything a list reader gives back, in a form where any difference shows.
std::string outcome(const std::optional<std::vector<Project>>& read) {
    if (!read) return "unreadable";
    std::string text = serializeProjectList(*read);
    for (const auto& project : *read) {
        char updated[40];
        std::snprintf(updated, sizeof updated, "%.17g", project.updatedAt);
        text += std::string("\n") + project.id + " at " + updated;
        for (const auto& circuit : project.circuits) {
            for (const auto& component : *circuit.circuit.components) {
                text += "\n" + component.id + " " + component.properties.dump();
            }
        }
    }
    return text;
}

// The list as the tree writer made it.
std::string dumpedFromTree(const std::vector<Project>& projects) {
    OrderedJson list = OrderedJson::array();
    for (const auto& project : projects) {
        OrderedJson json = OrderedJson::object();
        json["id"] = project.id;
        json["name"] = project.name;
        OrderedJson circuits = OrderedJson::array();
        for (const auto& circuit : project.circuits)
            circuits.push_back(projectCircuitToJson(circuit));
        json["circuits"] = std::move(circuits);
        json["activeCircuitId"] = project.activeCircuitId;
        json["updatedAt"] = jsonNumber(project.updatedAt);
        list.push_back(std::move(json));
    }
    return list.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

const std::string CIRCUIT =
    R"({"components":[{"id":"r","type":"resistor","x":1.5,"terminals":[{"id":"ra"},)"
    R"({"id":"rb","componentId":"other"}],"properties":{"z":1,"a":{"k":[true,null]}}},)"
    R"({"id":"f","type":"fluxcapacitor","terminals":[{"id":"f1"}],"properties":{"gw":1.21}}],)"
    R"("wires":[{"id":"w","fromTerminal":"ra","toTerminal":"f1"}]})";

std::string current(const std::string& extra = "", const std::string& circuit = CIRCUIT) {
    return R"({"id":"p","name":"P","circuits":[{"id":"c","name":"C","circuit":)" + circuit +
           R"(}],"activeCircuitId":"c","updatedAt":1700000000123)" + extra + "}";
}

std::string older(const std::string& extra = "", const std::string& circuit = CIRCUIT) {
    return R"({"id":"o","name":"O","updatedAt":2.5,"circuit":)" + circuit + extra + "}";
}

struct Case {
    std::string text;
    // Read without a tree: every list that reads, but for what only the tree reader takes.
    bool direct;
};

std::vector<Case> lists() {
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    return {
        {"[]", true},
        {"[" + current() + "]", true},
        {"[" + current() + "," + older() + "]", true},
        {" \n[" + older(R"(,"circuits":5,"note":{"a":[1]})") + "]\t", true},
        {"\xef\xbb\xbf[" + current() + "]", true},
        {"[" + current(R"(,"id":"again","updatedAt":-0.0,"circuit":)" + CIRCUIT) + "]", true},
        // A current entry with an unreadable older member, and a time beyond 64 bits, which
        // only the tree reader takes.
        {"[" + current(R"(,"circuit":{"components":[]})") + "]", false},
        {"[" + current(R"(,"updatedAt":123456789012345678901234567890)") + "]", false},
        // Unreadable, each for its own reason.
        {"", false},
        {"{}", false},
        {"[" + current() + ",3]", false},
        {"[" + current() + "]x", false},
        {"[" + current(R"(,"updatedAt":"1")") + "]", false},
        {"[" + current(R"(,"activeCircuitId":null)") + "]", false},
        {"[" + current(R"(,"name":7)") + "]", false},
        {R"([{"id":"p","name":"P","updatedAt":1,"activeCircuitId":"c","circuits":[]}])", false},
        {"[" + older(R"(,"circuits":[])") + "]", false},
        {"[" + older("", R"({"components":[]})") + "]", false},
        {"[" + current("", R"({"components":[],"wires":[{"id":"w"}]})") + "]", false},
        {"[" +
             current("", R"({"components":[{"id":"r","type":"resistor","terminals":[]}],)"
                         R"("wires":[]})") +
             "]",
         false},
        {"[" + current(R"(,"note":1e400)") + "]", false},
        {"[" + current(R"(,"note":)" + deep) + "]", false},
        {"[" + current(",\"name\":\"\xff\"") + "]", false},
        {"[" + current().substr(0, 80), false},
    };
}

TEST(ProjectList, ReadsEveryListAsTheTreeReaderDoes) {
    for (const Case& list : lists()) {
        const auto read = parseProjectList(list.text);
        EXPECT_EQ(outcome(read), outcome(parseProjectListFromTree(list.text)))
            << list.text.substr(0, 300);
        EXPECT_EQ(readProjectListDirect(list.text).has_value() && read.has_value(), list.direct)
            << list.text.substr(0, 300);
    }
}

TEST(ProjectList, ReadsTheCurrentAndTheOlderForm) {
    auto read = parseProjectList("[" + current() + "," + older() + "]");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    const Project& now = (*read)[0];
    EXPECT_EQ(now.updatedAt, 1700000000123.0);
    EXPECT_EQ(now.activeCircuitId, "c");
    const Component& unknown = now.circuits.at(0).circuit.components->at(1);
    EXPECT_EQ(unknown.type, "fluxcapacitor") << "a part of an unknown type is kept";
    EXPECT_EQ(now.circuits[0].circuit.components->at(0).terminals.at(1).componentId, "other");
    const Project& upgraded = (*read)[1];
    ASSERT_EQ(upgraded.circuits.size(), 1u);
    EXPECT_EQ(upgraded.circuits[0].id, "o-circuit-1");
    EXPECT_EQ(upgraded.circuits[0].name, "Circuit 1");
    EXPECT_EQ(upgraded.activeCircuitId, "o-circuit-1");
    EXPECT_TRUE(upgraded.circuits[0].circuit.sameContent(now.circuits[0].circuit));
}

TEST(ProjectList, WritesTheBytesOfTheTreeAndReadsBackToThem) {
    int written = 0;
    for (const Case& list : lists()) {
        auto read = parseProjectList(list.text);
        if (!read) continue;
        ++written;
        const std::string saved = serializeProjectList(*read);
        EXPECT_EQ(saved, dumpedFromTree(*read)) << list.text.substr(0, 300);
        EXPECT_EQ(outcome(parseProjectList(saved)), outcome(read));
    }
    EXPECT_GE(written, 6);

    Project odd{"p\x01", "bad \xff utf-8 \"q\"", {}, "c", -0.0};
    odd.circuits.push_back(ProjectCircuit{"c", "", Circuit{}});
    EXPECT_EQ(serializeProjectList({odd, odd}), dumpedFromTree({odd, odd}));
    EXPECT_EQ(serializeProjectList({}), "[]");
}

TEST(StoredCircuit, ReadsAsTheTreeReaderOrGivesItsReason) {
    const std::string texts[] = {
        CIRCUIT,
        R"({"components":"nope"})",
        R"({"components":[],"wires":[]} x)",
        R"({"components":[],"wires":[{"id":"w","fromTerminal":"a"}]})",
        "[]",
        "",
    };
    for (const std::string& text : texts) {
        const auto read = parseStoredCircuit(text);
        const auto json = readJson(text);
        const auto tree = json ? circuitFromJson(json.value(), UnknownTypes::Keep)
                               : Result<Circuit>::failure(json.error());
        ASSERT_EQ(read.ok(), tree.ok()) << text;
        if (read) {
            EXPECT_TRUE(read->sameContent(tree.value())) << text;
        } else {
            EXPECT_EQ(read.error(), tree.error()) << text;
        }
    }
    EXPECT_EQ(parseStoredCircuit(CIRCUIT)->components->at(1).type, "fluxcapacitor");
}

}  // namespace
}  // namespace voltaro

/*
 * Drives projects and single components through their JSON form in both directions. Records built
 * by the part factory are written, parsed and written again, while hand-written JSON probes what
 * the readers refuse, repair or keep. Two settings change the outcome: the file rules decide
 * whether the top-level members may be missing, and the unknown-type rule decides whether a part
 * outside the catalogue is refused or kept. Failures come back as results with an error text.
 */
#include <gtest/gtest.h>

#include "model/files/circuit_json.h"
#include "model/files/project_file.h"
#include "model/parts/component_factory.h"

namespace voltaro {
namespace {

// Gathers the cases a round trip could lose: a rotated part, a fractional property, quotes and a
// non-ASCII letter in the name, a wire and a circuit without parts.
ProjectExport sampleProject() {
    Component battery = createComponent("bat", "battery", 80, 120);
    Component resistor = createComponent("res", "resistor", 200, 120);
    resistor.rotation = 90;
    // Assigning the rotation moves no terminal, so their positions are worked out again to agree
    // with it.
    resistor = withRecomputedTerminals(resistor);
    resistor.properties["resistance"] = 330.5;
    resistor.properties["note"] = "kept";  // a key the catalogue does not know
    Component board = createComponent("esp", "esp32", 400, 200);
    // A wire holds terminal ids, not positions, so its ends must name terminals of parts in the
    // same circuit for the sample to make sense.
    Wire wire{"w1", battery.terminals[1].id, resistor.terminals[0].id};

    ProjectExport file;
    file.name = "Bench \"one\" — ü";
    file.circuits.push_back(
        {"c1", "Circuit 1",
         Circuit{makeComponentList({battery, resistor, board}), makeWireList({wire})}});
    file.circuits.push_back({"c2", "Empty", Circuit{}});
    // The second circuit is the active one, so a reader that simply took the first would be
    // noticed.
    file.activeCircuitId = "c2";
    return file;
}

TEST(ProjectFile, RoundTripsEveryRecordAndTheBytes) {
    ProjectExport original = sampleProject();
    std::string text = serializeProjectExport(original);
    auto read = parseProjectExport(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->name, original.name);
    EXPECT_EQ(read->activeCircuitId, "c2");
    ASSERT_EQ(read->circuits.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read->circuits[i].id, original.circuits[i].id);
        EXPECT_EQ(read->circuits[i].name, original.circuits[i].name);
        EXPECT_TRUE(read->circuits[i].circuit.sameContent(original.circuits[i].circuit));
    }
    // Comparing the text as well catches a changed key order or number format, which equal records
    // need not reveal.
    EXPECT_EQ(serializeProjectExport(read.value()), text);
}

TEST(ProjectFile, LayoutOfTheExportText) {
    std::string text = serializeProjectExport(sampleProject());
    // Members in their fixed order, two-space indent, whole numbers without a fraction.
    EXPECT_EQ(text.rfind("{\n  \"version\": 2,\n  \"name\": ", 0), 0u) << text.substr(0, 60);
    EXPECT_LT(text.find("\"name\""), text.find("\"circuits\""));
    EXPECT_LT(text.find("\"circuits\""), text.find("\"activeCircuitId\""));
    EXPECT_NE(text.find("\"x\": 80,"), std::string::npos);
    EXPECT_NE(text.find("\"resistance\": 330.5"), std::string::npos);
    // A terminal without a node still writes its key, with null as the value. A missing label is
    // treated differently: its key is left out altogether.
    EXPECT_NE(text.find("\"nodeId\": null"), std::string::npos);
    EXPECT_NE(text.find("\"label\": \"D0\""), std::string::npos);
}

TEST(ProjectFile, TwoTerminalPartsCarryNoLabelKey) {
    OrderedJson json = componentToJson(createComponent("r", "resistor", 0, 0));
    for (const auto& terminal : json["terminals"]) EXPECT_FALSE(terminal.contains("label"));
}

TEST(ProjectFile, RefusesWhatIsNotAProject) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Byte positions count from one. In the first text the n could begin null, so the error falls
    // on the o, byte 3. The last text has two faults, no version and an empty list, and its
    // message shows that the version is checked first.
    const Case cases[] = {
        {"{not json", "not a JSON file: syntax error at byte 3"},
        {"[1, 2]", "the file is not a JSON object"},
        {R"({"version": 2, "name": "x", "activeCircuitId": "c"})",
         "the file has no \"circuits\" list"},
        {R"({"version": 2, "name": "x", "activeCircuitId": "c", "circuits": []})",
         "the file's \"circuits\" list is empty"},
        {R"({"name": "x", "activeCircuitId": "c", "circuits": []})",
         "the file has no number \"version\""},
    };
    for (const auto& c : cases) {
        auto parsed = parseProjectExport(c.text);
        EXPECT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

// The messages must carry the component's id, since a large file gives no other hint of which part
// to look at.
TEST(ProjectFile, UnknownTypeAndWrongTerminalCountNameTheComponent) {
    const std::string unknown = R"({"version":2,"name":"p","activeCircuitId":"c","circuits":[
        {"id":"c","name":"C","circuit":{"components":[
          {"id":"flux-1","type":"fluxcapacitor","x":0,"y":0,"rotation":0,"terminals":[],
           "properties":{}}],"wires":[]}}]})";
    auto parsed = parseProjectExport(unknown);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find("flux-1"), std::string::npos) << parsed.error();
    EXPECT_NE(parsed.error().find("unknown type"), std::string::npos) << parsed.error();

    const std::string missingPin = R"({"version":2,"name":"p","activeCircuitId":"c","circuits":[
        {"id":"c","name":"C","circuit":{"components":[
          {"id":"r-7","type":"resistor","x":0,"y":0,"rotation":0,
           "terminals":[{"id":"t1","componentId":"r-7","x":-40,"y":0,"nodeId":null}],
           "properties":{}}],"wires":[]}}]})";
    // The type is known here, but a resistor needs two terminals and the text lists one.
    parsed = parseProjectExport(missingPin);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find("r-7"), std::string::npos) << parsed.error();
}

TEST(ProjectFile, StoredWorkKeepsPartsOfUnknownType) {
    OrderedJson json = OrderedJson::parse(R"({"id":"f","type":"fluxcapacitor","x":40,"y":0,
        "rotation":90,"terminals":[{"id":"a"},{"id":"b"},{"id":"c"}],"properties":{"gw":1.21}})");
    // Without the second argument an unknown type is refused. Keeping it has to be asked for, and
    // then its three terminals stand as stored because no catalogue entry says how many to expect.
    EXPECT_FALSE(componentFromJson(json));
    auto kept = componentFromJson(json, UnknownTypes::Keep);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->type, "fluxcapacitor");
    EXPECT_EQ(kept->terminals.size(), 3u);
    EXPECT_EQ(componentToJson(kept.value())["properties"], json["properties"]);

    // A known type still needs its own terminal count, whatever the rule for unknown ones.
    OrderedJson shortResistor = OrderedJson::parse(
        R"({"id":"r","type":"resistor","terminals":[{"id":"a"}],"properties":{}})");
    EXPECT_FALSE(componentFromJson(shortResistor, UnknownTypes::Keep));
}

TEST(ProjectFile, LenientRulesForToolsAndAnyVersionForImport) {
    const std::string bare = R"({"circuits":[{"id":"a","name":"A",
        "circuit":{"components":[],"wires":[]}}]})";
    // This text has circuits but no version, name or active id. Import refuses it, while the
    // lenient rules fill the gaps.
    EXPECT_FALSE(parseProjectExport(bare, ProjectFileRules::Import));
    auto lenient = parseProjectExport(bare, ProjectFileRules::Lenient);
    ASSERT_TRUE(lenient) << lenient.error();
    EXPECT_EQ(findProjectCircuit(lenient.value(), "")->id, "a");

    const std::string seven = R"({"version":7,"name":"n","activeCircuitId":"zz","circuits":[
        {"id":"a","name":"A","circuit":{"components":[],"wires":[],"extra":1}},
        {"id":"b","name":"B","circuit":{"components":[],"wires":[]}}]})";
    // Version 7 and the member "extra" are both accepted: import needs a version number to be
    // present but does not insist on the one that is written today.
    auto parsed = parseProjectExport(seven);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->version, 7);
    // The active id names no circuit: the first one stands in.
    EXPECT_EQ(findProjectCircuit(parsed.value(), "")->id, "a");
    // A circuit can be asked for by name or by id, and both spellings lead to the same one.
    EXPECT_EQ(findProjectCircuit(parsed.value(), "B")->id, "b");
    EXPECT_EQ(findProjectCircuit(parsed.value(), "b")->id, "b");
    // An explicit request that matches nothing gives null, unlike a stale active id, so callers
    // must check before they dereference.
    EXPECT_EQ(findProjectCircuit(parsed.value(), "nope"), nullptr);
}

TEST(ProjectFile, LenientFieldReadsInsideAComponent) {
    OrderedJson json = OrderedJson::parse(R"({"id":"r","type":"resistor","rotation":"x",
        "terminals":[{"id":"a"},{"id":"b","label":7,"nodeId":"n3"}],"properties":[1]})");
    // Only the missing or mistyped optional fields are repaired: the absent x and the text
    // rotation become 0, the numeric label is dropped, and the properties array gives way to an
    // empty object.
    auto component = componentFromJson(json);
    ASSERT_TRUE(component) << component.error();
    EXPECT_EQ(component->x, 0);
    EXPECT_EQ(component->rotation, 0);
    // The stored terminal names no owner, so it takes the id of the component that holds it.
    EXPECT_EQ(component->terminals[0].componentId, "r");
    EXPECT_FALSE(component->terminals[1].label);
    EXPECT_EQ(component->terminals[1].nodeId, "n3");
    EXPECT_TRUE(component->properties.is_object());
    EXPECT_TRUE(component->properties.empty());
}

TEST(ProjectFile, NumbersKeepTheirValue) {
    EXPECT_EQ(jsonNumber(220).dump(), "220");
    EXPECT_EQ(jsonNumber(0.1).dump(), "0.1");
    // An integer has no negative zero, so this value must stay a double to keep its sign, although
    // 220 is written as an integer.
    EXPECT_EQ(jsonNumber(-0.0).dump(), "-0.0");
    // Far beyond any 64-bit integer, so a conversion to a whole number here would destroy it.
    EXPECT_EQ(jsonNumber(1e300).get<double>(), 1e300);
}

}  // namespace
}  // namespace voltaro

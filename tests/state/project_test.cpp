/*
 * Takes project lists from records to stored text and back, and checks that a second save gives
 * the same bytes as the first. The cases cover what must survive unchanged, such as unknown part
 * types and odd names, and what makes parsing reject a list as a whole. Choosing the active
 * circuit is checked separately, without any text.
 */
#include "state/project.h"

#include <gtest/gtest.h>

#include "model/parts/component_factory.h"

namespace voltaro {
namespace {

TEST(ProjectList, SaveLoadSaveGivesTheSameBytes) {
    Component board = createComponent("u1", "esp32", 400, 200);
    // The sketch holds a line break, quotes and a three-byte UTF-8 character, all of which must
    // come back unchanged from the JSON text.
    board.properties["code"] = "void setup() {}\nvoid loop() { Serial.println(\"\xE2\x80\x94\"); }";
    Component resistor = createComponent("r1", "resistor", -40, 80);
    resistor.rotation = 270;
    resistor.properties["resistance"] = 4.7e3;
    // ordered_json keeps z ahead of a. An object type that sorts its keys would write them the
    // other way round and change the bytes.
    resistor.properties["note"] = nlohmann::ordered_json{{"z", 1}, {"a", nullptr}};
    Project project{"p1", "Bench \"one\"", {}, "c2", 1'700'000'000'123.0};
    project.circuits.push_back(ProjectCircuit{"c1", "Empty", Circuit{}});
    project.circuits.push_back(ProjectCircuit{
        "c2", "Board",
        Circuit{makeComponentList({board, resistor}),
                makeWireList({Wire{"w1", board.terminals[0].id, resistor.terminals[1].id}})}});
    // Empty names, a fractional time and an active id that matches no circuit are kept as they
    // are, not repaired on the way.
    Project second{"p2", "", {ProjectCircuit{"c3", "", Circuit{}}}, "missing", 0.5};

    const std::string text = serializeProjectList({project, second});
    EXPECT_EQ(text.find('\n'), std::string::npos) << "stored without indentation";
    // Searching backward from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(text.rfind(R"([{"id":"p1","name":"Bench \"one\"","circuits":[)", 0), 0u);
    auto parsed = parseProjectList(text);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].updatedAt, 1'700'000'000'123.0);
    EXPECT_EQ((*parsed)[1].updatedAt, 0.5);
    EXPECT_TRUE((*parsed)[0].circuits[1].circuit.sameContent(project.circuits[1].circuit));
    EXPECT_EQ(serializeProjectList(*parsed), text);
}

TEST(ProjectList, APartOfAnUnknownTypeKeepsTheListReadableAndIsWrittenBackAsItStands) {
    const std::string part =
        R"({"id":"f","type":"fluxcapacitor","x":40,"y":0,"rotation":0,"terminals":[)"
        R"({"id":"t1","componentId":"f","x":0,"y":0,"nodeId":null}],"properties":{"gw":1.21}})";
    // The keys stand in the order the serializer writes them, since the last check compares the
    // whole text.
    const std::string text =
        R"([{"id":"p","name":"P","circuits":[{"id":"c","name":"C","circuit":{"components":[)" +
        part + R"(],"wires":[]}}],"activeCircuitId":"c","updatedAt":1}])";
    auto parsed = parseProjectList(text);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)[0].circuits[0].circuit.components->at(0).type, "fluxcapacitor");
    EXPECT_EQ(serializeProjectList(*parsed), text);
}

TEST(ProjectList, ActiveCircuitOfFallsBackToTheFirst) {
    Project project{"p", "P", {ProjectCircuit{"a", "A", {}}, ProjectCircuit{"b", "B", {}}}, "b", 0};
    EXPECT_EQ(activeCircuitOf(project)->id, "b");
    project.activeCircuitId = "gone";
    EXPECT_EQ(activeCircuitOf(project)->id, "a");
}

TEST(ProjectList, EntriesInNeitherFormMakeTheListUnreadable) {
    const std::string circuit = R"({"components":[],"wires":[]})";
    const std::string current =
        R"({"id":"p","name":"P","updatedAt":1,"activeCircuitId":"c","circuits":[{"id":"c","name":"C","circuit":)" +
        circuit + "}]}";
    // The second accepted form has a single circuit in place of the circuits array and the active
    // id.
    const std::string older = R"({"id":"o","name":"O","updatedAt":2,"circuit":)" + circuit + "}";
    EXPECT_EQ(parseProjectList("[" + current + "," + older + "]")->size(), 2u);
    EXPECT_EQ(parseProjectList("[]")->size(), 0u);
    // One bad entry rejects the whole list, as with the 3 after a good project. The later texts
    // each break one thing: a time given as text, no circuits, no wires, and a circuit without a
    // name.
    const std::string unreadable[] = {
        "",
        "{}",
        "[" + current + ",3]",
        R"([{"id":"p","name":"P","updatedAt":"1","circuit":)" + circuit + "}]",
        R"([{"id":"p","name":"P","updatedAt":1,"activeCircuitId":"c","circuits":[]}])",
        R"([{"id":"p","name":"P","updatedAt":1,"circuit":{"components":[]}}])",
        R"([{"id":"p","name":"P","updatedAt":1,"activeCircuitId":"c","circuits":[{"id":"c","circuit":)" +
            circuit + "}]}]",
    };
    for (const auto& text : unreadable) EXPECT_FALSE(parseProjectList(text)) << text;
}

}  // namespace
}  // namespace voltaro

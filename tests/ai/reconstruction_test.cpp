/*
 * Exercises convertReconstruction, which turns a model's JSON answer into placed components, wires
 * between their terminals and notes about what was left out. The tests pass it a parsed answer, an
 * id source from counter and sometimes the parts already on the canvas, then compare the result
 * with exact grid positions, terminal ids and note texts. Layout tests share three helpers:
 * inSlotOrder rebuilds the plain grid as a baseline, boxesOverlap compares bounding boxes, and
 * expectPlacedApart checks the final placement. The last test covers the encoding of photos as
 * data URLs.
 */
#include "ai/reconstruction.h"

#include <gtest/gtest.h>

#include <tuple>

#include "model/drawing/hit_test.h"
#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"
#include "model/parts/terminal_layout.h"

namespace voltaro {
namespace {

// Each call starts a fresh sequence id0, id1 and so on. The count sits behind a shared_ptr so that
// copies of the returned std::function go on with the same sequence; a count held by value would
// restart in a copy and hand out the same id twice.
std::function<std::string()> counter() {
    auto next = std::make_shared<int>(0);
    return [next]() { return "id" + std::to_string((*next)++); };
}

// The slot follows the index in the answer, not the number of parts accepted so far. Slots are 120
// apart, four to a row: "b" would be index 1 at x 600, so that place stays open, while "c" keeps
// index 2 at 720 and "e", index 4, starts the second row at (480, 440).
TEST(ConvertReconstruction, PartsTakeTheirSlotsAndUnknownTypesLeaveTheirsEmpty) {
    AiJson answer = AiJson::parse(R"({"components":[
      {"id":"a","type":"battery"},{"id":"b","type":"flux-capacitor"},{"id":"c","type":"resistor"},
      {"id":"d","type":"led"},{"id":"e","type":"switch"},{"id":"f","type":"motor"}],
      "connections":[]})");
    const ConvertedCircuit converted = convertReconstruction(answer, counter());
    std::vector<std::pair<double, double>> positions;
    for (const Component& c : converted.components) positions.emplace_back(c.x, c.y);
    EXPECT_EQ(positions, (std::vector<std::pair<double, double>>{
                             {480, 320}, {720, 320}, {840, 320}, {480, 440}, {600, 440}}));
    EXPECT_EQ(converted.notes,
              std::vector<std::string>{"Skipped \"b\" \u2014 \"flux-capacitor\" isn't a recognized "
                                       "component type."});
    EXPECT_EQ(converted.components[0].properties, defaultProperties("battery"));
    EXPECT_EQ(converted.components[0].rotation, 0);

    // Index 12 is the first cell of the fourth row: 320 + 3 * 120 = 680, with x back at 480. All
    // thirteen entries share the id "x", so this also needs parts with a repeated id to be placed
    // rather than merged.
    AiJson thirteen = AiJson::object();
    thirteen["components"] = AiJson::array();
    for (int i = 0; i < 13; ++i) thirteen["components"].push_back({{"id", "x"}, {"type", "led"}});
    EXPECT_EQ(convertReconstruction(thirteen, counter()).components.at(12).y, 680);
    EXPECT_EQ(convertReconstruction(thirteen, counter()).components.at(12).x, 480);
}

TEST(ConvertReconstruction, PartsGoToSlotsTheCanvasLeavesFree) {
    AiJson answer = AiJson::parse(R"({"components":[
      {"id":"a","type":"battery"},{"id":"b","type":"resistor"},{"id":"c","type":"led"}],
      "connections":[]})");
    // A resistor on the first slot and a board whose box covers the third and the one below.
    const std::vector<Component> canvas = {createComponent("r0", "resistor", 480, 320),
                                           createComponent("e0", "esp32", 720, 400)};
    // With slots 0 and 2 taken, and the board's box also reaching slot 6 at (720, 440), the free
    // cells in order are 1, 3 and 4. The three parts take those, giving (600, 320), (840, 320) and
    // (480, 440).
    const ConvertedCircuit converted = convertReconstruction(answer, counter(), canvas);
    std::vector<std::pair<double, double>> positions;
    for (const Component& c : converted.components) positions.emplace_back(c.x, c.y);
    EXPECT_EQ(positions,
              (std::vector<std::pair<double, double>>{{600, 320}, {840, 320}, {480, 440}}));
    // An empty canvas places as before.
    EXPECT_EQ(convertReconstruction(answer, counter(), {}).components[0].x, 480);
}

TEST(ConvertReconstruction, ConnectionsBecomeWiresOrNotes) {
    AiJson answer = AiJson::parse(R"({"components":[
      {"id":"bat","type":"battery"},{"id":"r","type":"resistor"},{"id":"r","type":"led"}],
      "connections":[
        {"fromId":"bat","fromTerminal":1,"toId":"r","toTerminal":0},
        {"fromId":"bat","fromTerminal":2,"toId":"r","toTerminal":1},
        {"fromId":"bat","fromTerminal":0,"toId":"ghost","toTerminal":0},
        {"fromId":"bat","fromTerminal":-1,"toId":"r","toTerminal":1},
        {"fromId":"bat","fromTerminal":0.5,"toId":"r","toTerminal":1},
        {"fromId":"bat","fromTerminal":0,"toId":"r","toTerminal":1}],
      "notes":"Two wires were hidden."})");
    // Of the six connections, only the first and the last name known parts and whole terminal
    // indices in range, so they become wires 0 and 1 in that order. A repeated id doesn't drop the
    // earlier part: the resistor is still component 1, though no wire reaches it.
    const ConvertedCircuit converted = convertReconstruction(answer, counter());
    ASSERT_EQ(converted.components.size(), 3u);
    // The second "r" took the name over: both wires end on the LED.
    const Component& battery = converted.components[0];
    const Component& led = converted.components[2];
    ASSERT_EQ(converted.wires.size(), 2u);
    EXPECT_EQ(converted.wires[0].fromTerminal, battery.terminals[1].id);
    EXPECT_EQ(converted.wires[0].toTerminal, led.terminals[0].id);
    EXPECT_EQ(converted.wires[1].fromTerminal, battery.terminals[0].id);
    EXPECT_EQ(converted.wires[1].toTerminal, led.terminals[1].id);
    EXPECT_NE(converted.wires[0].id, converted.wires[1].id);
    // Index 2 on a two-terminal battery, -1 and the fraction 0.5 share this one message. Notes
    // keep the order of the connections, so the "ghost" note falls between the first and second of
    // them, and the model's own note comes last.
    const std::string outOfRange =
        "Skipped a connection with an out-of-range terminal on \"bat\" or \"r\".";
    EXPECT_EQ(converted.notes,
              (std::vector<std::string>{
                  outOfRange,
                  "Skipped a connection referencing an unrecognized component (\"bat\" or "
                  "\"ghost\").",
                  outOfRange, outOfRange, "AI note: Two wires were hidden."}));
}

// The comparisons are strict, so boxes that only share an edge don't count as overlapping: one
// spanning 0 to 10 and one spanning 10 to 20 are apart.
bool boxesOverlap(const Bounds& a, const Bounds& b) {
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

// The parts as the plain slot order puts them: cell i, unturned.
std::vector<Component> inSlotOrder(std::vector<Component> parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Component& part = parts[i];
        part.x = photoSlotX(i);
        part.y = photoSlotY(i);
        part.rotation = 0;
        // Terminals carry their own coordinates, so moving a part without moving them would leave
        // its wires ending at the old place. Only the coordinates change: terminal ids stay, which
        // lets the converted wires be measured against this layout too.
        const auto placed = placeTerminals(part.type, part.x, part.y, 0);
        for (std::size_t t = 0; t < placed.size(); ++t) {
            part.terminals[t].x = placed[t].x;
            part.terminals[t].y = placed[t].y;
        }
    }
    return parts;
}

// Every new part on a cell of its own, clear of the others and of the canvas.
void expectPlacedApart(const std::vector<Component>& parts, const std::vector<Component>& canvas) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Bounds box = componentBounds(parts[i]);
        // Starting at i + 1 visits each pair once and never compares a part with itself.
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            EXPECT_FALSE(boxesOverlap(box, componentBounds(parts[j])))
                << parts[i].type << " " << i << " on " << parts[j].type << " " << j;
        }
        for (const Component& other : canvas) {
            EXPECT_FALSE(boxesOverlap(box, componentBounds(other))) << i << " on " << other.id;
        }
        const auto placed =
            placeTerminals(parts[i].type, parts[i].x, parts[i].y, parts[i].rotation);
        // Guards the indexing below. A failed ASSERT leaves only this helper, not the test that
        // called it, so the caller's later checks still run.
        ASSERT_EQ(placed.size(), parts[i].terminals.size());
        for (std::size_t t = 0; t < placed.size(); ++t) {
            EXPECT_EQ(parts[i].terminals[t].x, placed[t].x) << i;
            EXPECT_EQ(parts[i].terminals[t].y, placed[t].y) << i;
        }
    }
}

// Each answer has a connection that the plain grid draws across a part. In the first loop,
// battery, resistor and LED stand in one row, and the wire from the LED back to the battery has
// the resistor in its way.
TEST(ConvertReconstruction, PartsMoveSoThatNoWireCrossesAPart) {
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"battery, resistor and LED in a loop", R"({"components":[
          {"id":"b","type":"battery"},{"id":"r","type":"resistor"},{"id":"l","type":"led"}],
          "connections":[{"fromId":"b","fromTerminal":1,"toId":"r","toTerminal":0},
            {"fromId":"r","fromTerminal":1,"toId":"l","toTerminal":0},
            {"fromId":"l","fromTerminal":1,"toId":"b","toTerminal":0}]})"},
        {"two LEDs in parallel", R"({"components":[
          {"id":"b","type":"battery"},{"id":"r","type":"resistor"},{"id":"l1","type":"led"},
          {"id":"l2","type":"led"}],
          "connections":[{"fromId":"b","fromTerminal":1,"toId":"r","toTerminal":0},
            {"fromId":"r","fromTerminal":1,"toId":"l1","toTerminal":0},
            {"fromId":"r","fromTerminal":1,"toId":"l2","toTerminal":0},
            {"fromId":"l1","fromTerminal":1,"toId":"b","toTerminal":0},
            {"fromId":"l2","fromTerminal":1,"toId":"b","toTerminal":0}]})"},
        {"a board with two LEDs", R"({"components":[
          {"id":"u","type":"esp32"},{"id":"l1","type":"led"},{"id":"l2","type":"led"}],
          "connections":[{"fromId":"u","fromTerminal":13,"toId":"l1","toTerminal":0},
            {"fromId":"l1","fromTerminal":1,"toId":"u","toTerminal":27},
            {"fromId":"u","fromTerminal":12,"toId":"l2","toTerminal":0},
            {"fromId":"l2","fromTerminal":1,"toId":"u","toTerminal":27}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertedCircuit converted =
            convertReconstruction(AiJson::parse(c.answer), counter());
        const std::size_t parts = reconstructedComponentCount(AiJson::parse(c.answer));
        ASSERT_EQ(converted.components.size(), parts);
        ASSERT_EQ(converted.wires.size(), reconstructedConnectionCount(AiJson::parse(c.answer)));
        // Shows that the case needs rearranging at all: if the plain slot order had no crossing,
        // the zero expected on the next line would prove nothing about the search.
        EXPECT_GT(wireCrossings(inSlotOrder(converted.components), converted.wires), 0u);
        EXPECT_EQ(wireCrossings(converted.components, converted.wires), 0u);
        expectPlacedApart(converted.components, {});
    }
}

// The same three parts as the loop, without the wire back to the battery. Neighbours in the row
// are joined directly, so slot order already has no crossing and the parts must stay in slots 0, 1
// and 2 unturned.
TEST(ConvertReconstruction, APlacementWithNoWireOverAPartIsKept) {
    const AiJson answer = AiJson::parse(R"({"components":[
      {"id":"b","type":"battery"},{"id":"r","type":"resistor"},{"id":"l","type":"led"}],
      "connections":[{"fromId":"b","fromTerminal":1,"toId":"r","toTerminal":0},
        {"fromId":"r","fromTerminal":1,"toId":"l","toTerminal":0}]})");
    const ConvertedCircuit converted = convertReconstruction(answer, counter());
    ASSERT_EQ(converted.wires.size(), 2u);
    std::vector<std::tuple<double, double, int>> placed;
    for (const Component& c : converted.components) placed.emplace_back(c.x, c.y, c.rotation);
    EXPECT_EQ(placed, (std::vector<std::tuple<double, double, int>>{
                          {480, 320, 0}, {600, 320, 0}, {720, 320, 0}}));
}

TEST(ConvertReconstruction, WithNoFreeRouteEveryPartIsStillPlaced) {
    // The canvas leaves two cells, one each side of a board, so the wire between the two new
    // resistors runs over the board whichever way they stand.
    std::vector<Component> canvas = {createComponent("u", "esp32", 600, 380)};
    for (std::size_t slot = 0; slot < 5 * PHOTO_SLOT_COLUMNS; ++slot) {
        const double x = photoSlotX(slot);
        const double y = photoSlotY(slot);
        // Slots 0 and 2, at x 480 and 720 in the top row, are the two cells left open. The last
        // condition leaves out (600, 320) and (600, 440), where the board centred at (600, 380)
        // stands; from y 560 down that column is filled like the others.
        if (slot == 0 || slot == 2 || (x == 600 && y < 540)) continue;
        canvas.push_back(createComponent("c" + std::to_string(slot), "resistor", x, y));
    }
    const AiJson answer = AiJson::parse(R"({"components":[
      {"id":"a","type":"resistor"},{"id":"b","type":"resistor"}],
      "connections":[{"fromId":"a","fromTerminal":1,"toId":"b","toTerminal":0}]})");
    const ConvertedCircuit converted = convertReconstruction(answer, counter(), canvas);
    ASSERT_EQ(converted.components.size(), 2u);
    ASSERT_EQ(converted.wires.size(), 1u);
    expectPlacedApart(converted.components, canvas);
    // wireCrossings only sees the parts it is given, so the canvas has to be joined with the new
    // parts. With the new ones alone, the board would not be counted.
    std::vector<Component> all = canvas;
    all.insert(all.end(), converted.components.begin(), converted.components.end());
    // A crossing that can't be avoided is accepted: both parts and their wire are kept, and the
    // board is the one part run over.
    EXPECT_EQ(wireCrossings(all, converted.wires), 1u);
}

TEST(ConvertReconstruction, NewPartsGoAroundThePartsOnTheCanvas) {
    // A part on the canvas sits between the first two free cells: the loop's parts are placed
    // so that none of its wires runs over it, and the canvas itself stays as it was.
    const std::vector<Component> canvas = {createComponent("r0", "resistor", 600, 320)};
    const AiJson answer = AiJson::parse(R"({"components":[
      {"id":"b","type":"battery"},{"id":"l","type":"led"}],
      "connections":[{"fromId":"b","fromTerminal":1,"toId":"l","toTerminal":0},
        {"fromId":"l","fromTerminal":1,"toId":"b","toTerminal":0}]})");
    // Slot 1 is taken, so plain order would put the battery at 480 and the LED at 720, with the
    // canvas resistor between them in the same row. The two wires must both find a way past it.
    const ConvertedCircuit converted = convertReconstruction(answer, counter(), canvas);
    ASSERT_EQ(converted.components.size(), 2u);
    expectPlacedApart(converted.components, canvas);
    std::vector<Component> all = canvas;
    all.insert(all.end(), converted.components.begin(), converted.components.end());
    EXPECT_EQ(wireCrossings(all, converted.wires), 0u);
}

TEST(ConvertReconstruction, OnlyWellFormedPropertiesOverrideDefaults) {
    AiJson answer = AiJson::parse(R"({"components":[
      {"id":"r0","type":"resistor","properties":{"resistance":0}},
      {"id":"r1","type":"resistor","properties":{"resistance":-5}},
      {"id":"r2","type":"resistor","properties":{"resistance":"330"}},
      {"id":"r3","type":"resistor","properties":{"resistance":330,"label":"R3"}},
      {"id":"l0","type":"led","properties":{"color":"purple"}},
      {"id":"l1","type":"led","properties":{"color":"green"}},
      {"id":"s0","type":"switch","properties":{"closed":"no"}},
      {"id":"s1","type":"switch","properties":{"closed":false}},
      {"id":"b0","type":"battery","properties":{"voltage":9}},
      {"id":"u0","type":"ultrasonic","properties":{"distance":55.5}},
      {"id":"x","type":"led","properties":[1,2]}]})");
    const ConvertedCircuit converted = convertReconstruction(answer, counter());
    ASSERT_EQ(converted.components.size(), 11u);
    // A missing key comes back as JSON null, which equals none of the expected values, so a lost
    // property shows up as a failed comparison and not as an exception.
    const auto property = [&](std::size_t i, const char* key) {
        return converted.components[i].properties.value(key, AiJson());
    };
    // Zero, a negative number and a number written as text each fall back to the default of 220,
    // while 330 is taken over. The fallback is per property, and a key such as "label" is dropped
    // without affecting the valid value beside it.
    EXPECT_EQ(property(0, "resistance"), 220);
    EXPECT_EQ(property(1, "resistance"), 220);
    EXPECT_EQ(property(2, "resistance"), 220);
    EXPECT_EQ(property(3, "resistance"), 330);
    EXPECT_FALSE(converted.components[3].properties.contains("label"));
    EXPECT_EQ(property(4, "color"), "red");
    EXPECT_EQ(property(5, "color"), "green");
    EXPECT_EQ(property(6, "closed"), true);
    EXPECT_EQ(property(7, "closed"), false);
    EXPECT_EQ(property(8, "voltage"), 9);
    EXPECT_EQ(property(9, "distance"), 55.5);
    // A properties value that isn't an object is ignored as a whole, and the part is still created
    // with its defaults.
    EXPECT_EQ(converted.components[10].properties, defaultProperties("led"));
}

// Covers missing lists, lists of another JSON type, an answer that is itself an array, and entries
// that aren't usable objects. Conversion has to return an empty circuit for these and must not
// throw.
TEST(ConvertReconstruction, AnswersOfTheWrongShapeGiveNothing) {
    for (const char* text : {"{}", R"({"components":{},"connections":"x"})", "[]",
                             R"({"components":[null,7,{"type":5}],"notes":3})"}) {
        const AiJson answer = AiJson::parse(text);
        const ConvertedCircuit converted = convertReconstruction(answer, counter());
        EXPECT_TRUE(converted.components.empty()) << text;
        EXPECT_TRUE(converted.wires.empty()) << text;
    }
    const auto odd = convertReconstruction(
        AiJson::parse(R"({"components":[{"id":3,"type":["led"]}]})"), counter());
    // An id or type that isn't a string is shown in the note as its JSON text, so the number 3
    // reads "3" and the array keeps its brackets and quotes.
    EXPECT_EQ(odd.notes,
              std::vector<std::string>{
                  "Skipped \"3\" \u2014 \"[\"led\"]\" isn't a recognized component type."});
    // The counts report how many entries the list holds, not how many are usable: two bare numbers
    // count as 2. A missing list counts as 0.
    EXPECT_EQ(reconstructedComponentCount(AiJson::parse(R"({"components":[1,2]})")), 2u);
    EXPECT_EQ(reconstructedConnectionCount(AiJson::object()), 0u);
}

TEST(ConvertReconstruction, AnAnswerPastTheBoundsIsCutWithANote) {
    // A chain of 200,000 LEDs: only the first parts are placed, the wires among them kept.
    AiJson chain = AiJson::object();
    chain["components"] = AiJson::array();
    chain["connections"] = AiJson::array();
    for (int i = 0; i < 200'000; ++i) {
        chain["components"].push_back({{"id", "l" + std::to_string(i)}, {"type", "led"}});
        if (i > 0) {
            chain["connections"].push_back({{"fromId", "l" + std::to_string(i - 1)},
                                            {"fromTerminal", 1},
                                            {"toId", "l" + std::to_string(i)},
                                            {"toTerminal", 0}});
        }
    }
    // A chain of n parts has n - 1 links, so the 200 parts kept leave 199 wires, and the note
    // reports 200,000 - 200 = 199,800 ignored. Nearly all the other connections name parts that
    // were cut; the bound on notes keeps them from adding a line each.
    const ConvertedCircuit cut = convertReconstruction(chain, counter());
    EXPECT_EQ(cut.components.size(), MAX_RECONSTRUCTED_PARTS);
    EXPECT_EQ(cut.wires.size(), MAX_RECONSTRUCTED_PARTS - 1);
    EXPECT_LE(cut.notes.size(), MAX_RECONSTRUCTION_SKIP_NOTES + 3);
    const std::string all = [&] {
        std::string joined;
        for (const std::string& note : cut.notes) joined += note + "\n";
        return joined;
    }();
    EXPECT_NE(all.find("Imported the first 200 parts; 199800 more were ignored"), std::string::npos)
        << all;

    // Many wires between two parts: the first ones are kept.
    AiJson dense = AiJson::parse(R"({"components":[{"id":"a","type":"resistor"},
        {"id":"b","type":"resistor"}],"connections":[]})");
    // The connections are identical and still aren't merged: each counts towards the wire limit.
    // The 600 reported as ignored out of 1,000 means 400 are kept, and that note has to be the
    // last one.
    for (int i = 0; i < 1000; ++i) {
        dense["connections"].push_back(
            {{"fromId", "a"}, {"fromTerminal", 0}, {"toId", "b"}, {"toTerminal", 1}});
    }
    const ConvertedCircuit wired = convertReconstruction(dense, counter());
    EXPECT_EQ(wired.wires.size(), MAX_RECONSTRUCTED_WIRES);
    ASSERT_FALSE(wired.notes.empty());
    EXPECT_NE(wired.notes.back().find("600 more were ignored"), std::string::npos)
        << wired.notes.back();
}

TEST(PhotoDataUrl, Base64AndMediaTypes) {
    EXPECT_EQ(imageDataUrl("image/png", ""), "data:image/png;base64,");
    // One, two and three input bytes cover the padding cases. "M" is 01001101, split into 010011
    // and 010000, which are T and Q, then filled up with two equals signs.
    EXPECT_EQ(imageDataUrl("image/png", "M"), "data:image/png;base64,TQ==");
    EXPECT_EQ(imageDataUrl("image/png", "Ma"), "data:image/png;base64,TWE=");
    EXPECT_EQ(imageDataUrl("image/png", "Man"), "data:image/png;base64,TWFu");
    // The length is given because the string constructor would otherwise stop at the zero byte.
    // Bytes above 0x7f also check that they are encoded as unsigned values: ff d8 ff gives "/9j/".
    EXPECT_EQ(imageDataUrl("image/jpeg", std::string("\xff\xd8\xff\x00", 4)),
              "data:image/jpeg;base64,/9j/AA==");
    // The type comes from the extension, whatever its case, and a dot in a directory name doesn't
    // mislead it. Without an extension the generic binary type is returned.
    EXPECT_EQ(imageMediaType("board.JPG"), "image/jpeg");
    EXPECT_EQ(imageMediaType("a.b/photo.webp"), "image/webp");
    EXPECT_EQ(imageMediaType("noextension"), "application/octet-stream");
}

}  // namespace
}  // namespace voltaro

// The size limit's count, and the file outline that lets a too-large circuit be refused before
// its records are built: the outline must number nodes and judge parts exactly as the records
// do, or a circuit would be refused that the solver solves, or the other way round.

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/netlist.h"
#include "analysis/ratings.h"
#include "analysis/size_limit.h"
#include "analysis/solver.h"
#include "circuit_builder.h"
#include "model/files/direct_reader.h"
#include "model/files/project_file.h"

namespace voltaro {
namespace {

using testing::CircuitBuilder;

// Nodes are numbered afresh from the stored parts and wires, and nothing is solved, so even a
// circuit without a solution can be counted.
long long countOf(const Circuit& circuit, const std::vector<PinDrive>& drives = {}) {
    return limitedUnknowns(*circuit.components, assignNodes(*circuit.components, *circuit.wires),
                           drives);
}

// The expected count is the nodes touched by electrical parts, less one for the reference, plus
// one current for each battery and each drive without series resistance. A battery and a resistor
// in a loop have 2 nodes: 2 - 1 + 1 = 2.
TEST(SizeLimit, CountsNodesButTheReferenceAndOneCurrentPerSource) {
    struct Case {
        const char* what;
        CircuitBuilder circuit;
        std::vector<PinDrive> drives;
        long long unknowns;
    };
    // Closes the parts into a ring in the order given, with default properties, so n parts make n
    // nodes.
    auto loop = [](std::vector<std::pair<std::string, std::string>> parts) {
        CircuitBuilder b;
        std::vector<std::string> ids;
        for (const auto& [id, type] : parts) {
            b.part(id, type);
            ids.push_back(id);
        }
        return b.loop(ids);
    };
    CircuitBuilder grounded = loop({{"bat", "battery"}, {"r", "resistor"}});
    // Terminal 0 joins the battery's negative node and terminal 1 hangs free, which makes 3 nodes:
    // 3 - 1 + 1 = 3.
    grounded.part("g", "ground").wire("g", 0, "bat", 0);
    CircuitBuilder lone;
    lone.part("r", "resistor");
    CircuitBuilder islands = loop({{"b1", "battery"}, {"r1", "resistor"}});
    // Two separate loops make 4 nodes, but one reference is taken off for the whole circuit, not
    // one per island: 4 - 1 + 2 = 5.
    islands.part("b2", "battery").part("r2", "resistor").loop({"b2", "r2"});
    CircuitBuilder inert;
    inert.part("o", "oled96");
    CircuitBuilder inertFirst;
    inertFirst.part("o", "oled96").part("r", "resistor");
    auto drive = [&](double seriesOhms, const std::string& pin, const std::string& ground) {
        return std::vector<PinDrive>{PinDrive{pin, ground, 3.3, seriesOhms}};
    };
    // These are the lone resistor's own terminals. Its 2 nodes give 2 - 1 + 1 = 2 with an ideal
    // drive and 1 with a drive through 45000 ohms. A drive on unknown ids touches no node but
    // still adds its current, so that case also expects 2.
    const std::string pin = lone.terminalId("r", 1), ground = lone.terminalId("r", 0);
    const Case cases[] = {
        {"a battery and a resistor", loop({{"bat", "battery"}, {"r", "resistor"}}), {}, 2},
        // The ground's own second terminal is a node of its own.
        {"grounded", grounded, {}, 3},
        {"a closed switch's current is not counted",
         loop({{"bat", "battery"}, {"s", "switch"}, {"r", "resistor"}}),
         {},
         3},
        {"no source: measured from the first part", lone, {}, 1},
        {"two islands, each with its source", islands, {}, 5},
        {"parts that are not electrical touch no node", inert, {}, 0},
        {"the reference skips parts that are not electrical", inertFirst, {}, 1},
        {"an ideal drive: its ground is the reference", lone, drive(0, pin, ground), 2},
        {"a drive through a resistance has no current unknown", lone, drive(45000, pin, ground), 1},
        {"a drive on terminals no part has", lone, drive(0, "nowhere", "gone"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(countOf(c.circuit.build(), c.drives), c.unknowns);
    }
}

TEST(SizeLimit, RefusesJustOverTheLimit) {
    // A chain of resistors on a battery: as many unknowns as resistors, plus one.
    auto chain = [](int resistors) {
        CircuitBuilder b;
        b.part("bat", "battery");
        for (int i = 0; i < resistors; ++i) {
            // 0.5 ohm is under a resistor's minimum of 1, so r0 is broken and the refusal below
            // has something to report. The count does not change, as r0 shares both its nodes with
            // its neighbours.
            b.part("r" + std::to_string(i), "resistor", {{"resistance", i == 0 ? 0.5 : 100}});
        }
        const std::vector<Component>& parts = b.components();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // The remainder wraps the last resistor round to the battery's terminal 0. With n
            // resistors the ring has n + 1 nodes: less the reference, plus the battery's current,
            // that is n + 1 unknowns.
            b.wireIds(parts[i].terminals[1].id, parts[(i + 1) % parts.size()].terminals[0].id);
        }
        return b.build();
    };
    // The two sizes give exactly MAX_UNKNOWNS, which is still accepted, and one more, which is
    // not.
    for (int resistors : {MAX_UNKNOWNS - 1, MAX_UNKNOWNS}) {
        const Circuit circuit = chain(resistors);
        const NodeAssignment nodes = assignNodes(*circuit.components, *circuit.wires);
        EXPECT_EQ(limitedUnknowns(*circuit.components, nodes), resistors + 1);
        EXPECT_EQ(exceedsUnknownLimit(*circuit.components, nodes), resistors + 1 > MAX_UNKNOWNS);
    }
    // A refusal is a complete result of its own: it must equal oversizedResult and still name the
    // broken r0.
    const SolveResult refused = solveCircuit(chain(MAX_UNKNOWNS));
    EXPECT_EQ(refused, oversizedResult(IdSet{"r0"}));
}

// Random circuits of the kinds of part that count differently, with terminals that share an
// id, wires to terminals no part has and resistances in and out of their ranges.
Circuit randomCircuit(std::mt19937& random) {
    static const char* const TYPES[] = {"battery", "resistor",     "led",        "ground",
                                        "switch",  "diode",        "pushbutton", "oled96",
                                        "motor",   "currentsource"};
    CircuitBuilder b;
    const int parts = std::uniform_int_distribution<int>(1, 14)(random);
    // Holds the id of every terminal made so far, repeats included, so that shared ids and wire
    // ends are drawn from ids that exist.
    std::vector<std::string> terminals;
    for (int i = 0; i < parts; ++i) {
        const std::string id = "p" + std::to_string(i);
        Component& part = b.add(id, TYPES[random() % std::size(TYPES)]);
        // 5 ohms suits a plain resistor but not one in series with an LED, 1e9 is over a
        // resistor's limit, and "220" is text rather than a number. A pick of 3 leaves the
        // properties as they are.
        const int pick = static_cast<int>(random() % 4);
        if (pick == 0) part.properties["resistance"] = 5;
        if (pick == 1) part.properties["resistance"] = 1e9;
        if (pick == 2) part.properties["resistance"] = "220";
        for (auto& terminal : part.terminals) {
            // The first terminal has no earlier id to take, and the remainder by zero must be
            // avoided. Later ones take an earlier id one time in eight, possibly that of the same
            // part's other terminal.
            if (!terminals.empty() && random() % 8 == 0) {
                terminal.id = terminals[random() % terminals.size()];
            }
            terminals.push_back(terminal.id);
        }
    }
    const int wires = std::uniform_int_distribution<int>(0, 2 * parts)(random);
    for (int k = 0; k < wires; ++k) {
        const std::string from = terminals[random() % terminals.size()];
        // One wire in ten ends at an id that belongs to no part. Both ends may also be the same
        // terminal.
        const std::string to = random() % 10 == 0 ? "gone" : terminals[random() % terminals.size()];
        b.wireIds(from, to);
    }
    return b.build();
}

// The examples and the command-line fixtures that read as project files.
std::vector<std::string> fixtureTexts() {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(VOLTARO_TEST_SOURCE_DIR) / ".." / "..";
    std::vector<std::string> texts;
    for (const fs::path& folder : {root / "examples", root / "tests" / "cli" / "data"}) {
        // The iterator does not descend into subfolders, and it throws if the folder is missing,
        // so a wrong path fails the test instead of leaving the fixtures out unnoticed.
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".json") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            texts.push_back(text.str());
        }
    }
    return texts;
}

// Each text is read twice, as an outline and as full records, and the two must agree. assignNodes
// on the records is the yardstick, so a change to its numbering has to show up in the outline as
// well.
TEST(FileOutline, NumbersNodesAndMarksPartsAsTheRecordsDo) {
    std::vector<std::string> texts = fixtureTexts();
    std::mt19937 random(25);
    for (int round = 0; round < 300; ++round) {
        ProjectExport file;
        file.name = "Random";
        for (int c = 0; c < 3; ++c) {
            file.circuits.push_back(
                {"c" + std::to_string(c), "Circuit " + std::to_string(c), randomCircuit(random)});
        }
        // The active circuit is the middle one, so a reader that simply took the first would be
        // caught.
        file.activeCircuitId = "c1";
        texts.push_back(serializeProjectExport(file));
    }
    int compared = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 200));
        const auto outline = readProjectOutline(text, ProjectFileRules::Lenient);
        const auto records = parseProjectExport(text, ProjectFileRules::Lenient);
        // Both readers must accept or refuse the same texts. Only after that may a refused fixture
        // be skipped, and the outline be dereferenced below.
        ASSERT_EQ(outline.has_value(), records.ok());
        if (!records) continue;
        ++compared;
        ASSERT_EQ(outline->file.circuits.size(), records->circuits.size());
        EXPECT_EQ(outline->file.activeCircuitId, records->activeCircuitId);
        for (std::size_t c = 0; c < records->circuits.size(); ++c) {
            const ProjectCircuit& full = records->circuits[c];
            const ProjectCircuit& outlined = outline->file.circuits[c];
            EXPECT_EQ(outlined.id, full.id);
            EXPECT_EQ(outlined.name, full.name);
            const std::vector<Component>& parts = *outlined.circuit.components;
            const std::vector<Component>& components = *full.circuit.components;
            ASSERT_EQ(parts.size(), components.size());
            for (std::size_t i = 0; i < parts.size(); ++i) {
                EXPECT_EQ(parts[i].id, components[i].id);
                EXPECT_EQ(parts[i].type, components[i].type);
            }
            const NodeAssignment expected = assignNodes(components, *full.circuit.wires);
            const OutlinedNodes& got = outline->nodes[c];
            // The node numbers themselves are compared, not just which terminals share a node, so
            // the order of numbering has to match too.
            EXPECT_EQ(got.terminalNodes, expected.terminalNodes);
            EXPECT_EQ(got.firstTerminal, expected.firstTerminal);
            EXPECT_EQ(got.nodeCount, expected.nodeCount);
            // The outline's nodes are repacked so that the same two functions can judge its parts.
            // Whatever limitedUnknowns and markBrokenParts read from a part, such as its
            // resistance, must therefore survive in the outline.
            const NodeAssignment nodes{got.terminalNodes, got.firstTerminal, got.nodeCount};
            EXPECT_EQ(limitedUnknowns(parts, nodes), limitedUnknowns(components, expected));
            EXPECT_EQ(markBrokenParts(parts, nodes), markBrokenParts(components, expected));
        }
    }
    // The random files can contribute 300 at most, so passing this needs at least one fixture that
    // was read and compared.
    EXPECT_GT(compared, 300);
}

}  // namespace
}  // namespace voltaro

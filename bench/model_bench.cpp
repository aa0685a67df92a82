// The model's share of a canvas frame: a 60-part circuit with two driven OLED displays drawn
// onto a surface that does nothing, so only the drawing code itself is measured.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/drawing/component_drawing.h"
#include "model/drawing/hit_test.h"
#include "model/files/project_file.h"
#include "model/files/project_list.h"
#include "model/parts/component_factory.h"

namespace voltaro {
namespace {

// A Surface that paints nothing but adds up some of the coordinates and sizes it is handed. The
// running sum gives the drawing code's arithmetic a visible use, so the compiler has no ground to
// drop it. State setters and path ends have empty bodies, which leaves little besides the virtual
// call itself in the timing.
class NullSurface : public Surface {
  public:
    explicit NullSurface(bool blitImages) : blitImages_(blitImages) {}

    void save() override {}
    void restore() override {}
    void translate(double, double) override {}
    void rotate(double) override {}
    void setStrokeColor(Rgba) override {}
    void setStrokeGradient(const LinearGradient&) override {}
    void setFillColor(Rgba) override {}
    void setFillGradient(const LinearGradient&) override {}
    void setLineWidth(double) override {}
    void setLineCap(LineCap) override {}
    void setLineJoin(LineJoin) override {}
    void setLineDash(std::span<const double>) override {}
    void setShadow(Shadow) override {}
    void setGlobalAlpha(double) override {}
    void setFont(const Font&) override {}
    void setTextAlign(TextAlign) override {}
    void setTextBaseline(TextBaseline) override {}
    void beginPath() override {}
    void moveTo(double x, double) override { sink_ += x; }
    void lineTo(double x, double) override { sink_ += x; }
    void quadraticCurveTo(double, double, double x, double) override { sink_ += x; }
    void arc(double cx, double, double, double, double) override { sink_ += cx; }
    void ellipse(double cx, double, double, double) override { sink_ += cx; }
    void closePath() override {}
    void stroke() override {}
    void fill() override {}
    void strokeRect(double x, double, double, double) override { sink_ += x; }
    void fillRect(double x, double, double, double) override { sink_ += x; }
    void fillText(std::string_view text, double, double) override {
        sink_ += static_cast<double>(text.size());
    }
    void drawMonochromeImage(const MonochromeImage& image, double x, double y, double cellSize,
                             Rgba lit) override {
        // With blitting on, an image costs one addition whatever its size. Otherwise the base
        // class draws it, and the calls it makes on this surface are part of the measured time.
        if (blitImages_) {
            sink_ += static_cast<double>(image.pixels.size());
        } else {
            Surface::drawMonochromeImage(image, x, y, cellSize, lit);
        }
    }

    double sink() const { return sink_; }

  private:
    bool blitImages_;
    double sink_ = 0;
};

// Everything a frame needs, built once ahead of the timed loop. `wires` and `currents` run in
// parallel: entry i of one belongs to entry i of the other. `picture` holds one byte per pixel,
// row by row, 128 to a row.
struct Scene {
    std::vector<Component> parts;
    std::vector<std::pair<Point, Point>> wires;
    std::vector<double> currents;
    std::array<std::uint8_t, 128 * 64> picture{};
    std::vector<OledText> texts;
};

// 56 two-terminal and labelled parts, a board and two displays, chained by wires.
Scene makeScene() {
    static const char* types[] = {"battery", "resistor", "led",           "motor",     "buzzer",
                                  "switch",  "fuse",     "photoresistor", "diode",     "rgbled",
                                  "ammeter", "ground",   "potentiometer", "ultrasonic"};
    Scene scene;
    // These 57 parts and the three added below make 60. The 14 types repeat in order, so battery
    // comes up five times and each other type four times.
    for (int i = 0; i < 57; ++i) {
        const char* type = types[i % std::size(types)];
        // Eight parts to a row: part 10 falls in column 2 of row 1, at x 80 + 240 = 320 and y 80 +
        // 80 = 160.
        Component part =
            createComponent("p" + std::to_string(i), type, 80 + 120 * (i % 8), 80 + 80 * (i / 8));
        part.rotation = (i % 4) * 90;
        // The terminals were placed for the unrotated part, so they are computed again after the
        // rotation is set. The wires below take their end points from them.
        scene.parts.push_back(withRecomputedTerminals(part));
    }
    scene.parts.push_back(createComponent("board", "esp32", 900, 300));
    scene.parts.push_back(createComponent("oled1", "oled96", 1000, 100));
    scene.parts.push_back(createComponent("oled2", "oled96", 1000, 500));

    // Joins the last terminal of each part to the first of the next, which gives 59 wires for 60
    // parts.
    for (std::size_t i = 0; i + 1 < scene.parts.size(); ++i) {
        const Terminal& a = scene.parts[i].terminals.back();
        const Terminal& b = scene.parts[i + 1].terminals.front();
        scene.wires.push_back({{a.x, a.y}, {b.x, b.y}});
        // Currents run from 0 to 0.019 and start over every 20 wires, so wires 0, 20 and 40 carry
        // none and wire 25 carries 0.005.
        scene.currents.push_back(0.001 * static_cast<double>(i % 20));
    }

    // A framed picture: border, a filled disc and a diagonal, about a fifth of it lit.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 128; ++x) {
            bool border = x == 0 || y == 0 || x == 127 || y == 63;
            // The disc has radius 20 around (96, 32): the pixel at (76, 32) is exactly on the edge
            // and lit, the one at (96, 53) is 21 away and dark unless another shape covers it.
            bool disc = (x - 96) * (x - 96) + (y - 32) * (y - 32) <= 20 * 20;
            bool diagonal = x == 2 * y;
            scene.picture[128 * y + x] = border || disc || diagonal;
        }
    }
    scene.texts = {
        {2, 2, "Voltaro", 1, true}, {2, 20, "T=23.5C", 2, true}, {2, 50, "ok", 1, false}};
    return scene;
}

// Draws one whole frame, the wires before the parts so that on a real surface the parts lie over
// the wire ends. `seconds` is the animation time handed to the current flow and to each part.
void drawFrame(Surface& surface, const Scene& scene, double seconds) {
    for (std::size_t i = 0; i < scene.wires.size(); ++i) {
        drawWire(surface, scene.wires[i].first, scene.wires[i].second);
        drawCurrentFlow(surface, scene.wires[i].first, scene.wires[i].second, scene.currents[i],
                        seconds);
    }
    OledPicture picture{scene.picture, scene.texts};
    for (const Component& part : scene.parts) {
        // Fresh options for each part, so that a selection, a picture or colour levels set for one
        // do not carry over to the next.
        DrawComponentOptions options;
        // One selected and one broken part put those drawing paths into the measurement too.
        options.selected = part.id == "p3";
        options.broken = part.id == "p7";
        options.activity = computeActivity(part.type, 0.012);
        options.time = seconds;
        // Both displays show the same picture and texts.
        if (part.type == "oled96") options.oledFramebuffer = picture;
        if (part.type == "rgbled") options.rgbActivity = RgbLevels{1, 0.5, 0};
        drawComponent(surface, part, options);
    }
}

void BM_Frame60Parts(benchmark::State& state) {
    Scene scene = makeScene();
    NullSurface surface(state.range(0) != 0);
    double seconds = 0;
    for (auto _ : state) {
        drawFrame(surface, scene, seconds);
        // Each pass moves the animation on by a sixtieth of a second, however long it took, so the
        // frames timed cover changing phases and not one frozen moment.
        seconds += 1.0 / 60;
    }
    // Reading the sum here is what keeps the additions in the surface from being dead code.
    benchmark::DoNotOptimize(surface.sink());
}
// 0: the displays as lit squares (the default), 1: as one image blit.
BENCHMARK(BM_Frame60Parts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Sweeps a probe along y = 300, between the part rows at 240 and 320, so the time is an average
// over many positions rather than the cost of one lucky or unlucky point.
void BM_FindTerminalAt60Parts(benchmark::State& state) {
    Scene scene = makeScene();
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findTerminalAt(scene.parts, x, 300));
        // x climbs in steps of 7 from 0 to 1106, the first value above 1100, and then returns to
        // 0: 159 positions a sweep.
        x = x > 1100 ? 0 : x + 7;
    }
}
BENCHMARK(BM_FindTerminalAt60Parts);

}  // namespace
}  // namespace voltaro

namespace voltaro {
namespace {

// A project file of a ladder: a battery and parts - 1 resistors in a row, each joined to the
// next, as voltaro writes it.
const std::string& ladderFile(int parts) {
    // The library may call a benchmark function several times while it settles the iteration
    // count, so each size is built once and kept. Map nodes do not move, so a returned reference
    // stays good when other sizes are added.
    static std::map<int, std::string> files;
    auto [it, inserted] = files.try_emplace(parts);
    if (!inserted) return it->second;
    std::vector<Component> components;
    std::vector<Wire> wires;
    components.push_back(createComponent("battery", "battery", 0, 0));
    for (int i = 1; i < parts; ++i) {
        components.push_back(createComponent("r" + std::to_string(i), "resistor", 40.0 * i, 0));
        // Taken after the push_back, which may have moved the components. For 3 parts, r1 is
        // joined to the battery and r2 to r1; the row is left open at its end.
        const Component& previous = components[components.size() - 2];
        wires.push_back(Wire{"w" + std::to_string(i), previous.terminals[1].id,
                             components.back().terminals[0].id});
    }
    ProjectExport file;
    file.name = "Ladder";
    file.activeCircuitId = "ladder";
    file.circuits.push_back(ProjectCircuit{
        "ladder", "Ladder",
        Circuit{makeComponentList(std::move(components)), makeWireList(std::move(wires))}});
    it->second = serializeProjectExport(file);
    return it->second;
}

// Reading a project file into records: Arg(1) straight with simdjson, Arg(0) through a tree.
void BM_ReadProjectFile(benchmark::State& state) {
    const std::string& text = ladderFile(static_cast<int>(state.range(0)));
    const bool direct = state.range(1) == 1;
    for (auto _ : state) {
        auto file = direct ? parseProjectExport(text) : parseProjectExportFromTree(text);
        if (!file) state.SkipWithError("the ladder did not read");
        benchmark::DoNotOptimize(file);
    }
    // Reports bytes per second, which lets the two file sizes be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadProjectFile)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Writing one: Arg(1) straight to text, Arg(0) by building and dumping a tree.
void BM_WriteProjectFile(benchmark::State& state) {
    // The records are read once outside the loop, so only the writing is timed.
    auto file = parseProjectExport(ladderFile(static_cast<int>(state.range(0))));
    const bool direct = state.range(1) == 1;
    for (auto _ : state) {
        if (direct) {
            benchmark::DoNotOptimize(serializeProjectExport(*file));
        } else {
            // The tree is rebuilt on every pass, since building it is part of this method's cost.
            // OrderedJson keeps keys in the order they are inserted.
            OrderedJson json = OrderedJson::object();
            json["version"] = jsonNumber(file->version);
            json["name"] = file->name;
            OrderedJson circuits = OrderedJson::array();
            for (const auto& circuit : file->circuits) {
                circuits.push_back(projectCircuitToJson(circuit));
            }
            json["circuits"] = std::move(circuits);
            json["activeCircuitId"] = file->activeCircuitId;
            // Indented by two spaces, with non-ASCII text left as it is. The replace handler puts
            // a replacement character in place of invalid UTF-8, where the default handler would
            // throw.
            benchmark::DoNotOptimize(
                json.dump(2, ' ', false, OrderedJson::error_handler_t::replace));
        }
    }
}
BENCHMARK(BM_WriteProjectFile)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The store's project list holding the ladder as its one project.
const std::string& ladderList(int parts) {
    // Kept per size like the ladder files, and made from them, so that the list and the file
    // benchmarks work on the same circuit.
    static std::map<int, std::string> lists;
    auto [it, inserted] = lists.try_emplace(parts);
    if (!inserted) return it->second;
    auto file = parseProjectExport(ladderFile(parts));
    // The time is a constant and not the clock, so the text does not vary between runs.
    Project project{"p", file->name, file->circuits, file->activeCircuitId, 1'700'000'000'123.0};
    it->second = serializeProjectList({project});
    return it->second;
}

// Reading the store's project list at start-up: Arg(1) straight with simdjson, Arg(0) through
// a tree.
void BM_ReadProjectList(benchmark::State& state) {
    const std::string& text = ladderList(static_cast<int>(state.range(0)));
    const bool direct = state.range(1) == 1;
    for (auto _ : state) {
        auto list = direct ? parseProjectList(text) : parseProjectListFromTree(text);
        if (!list) state.SkipWithError("the list did not read");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_ReadProjectList)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Writing it, as every save does: Arg(1) straight to text, Arg(0) by building and dumping a
// tree.
void BM_WriteProjectList(benchmark::State& state) {
    const auto list = parseProjectList(ladderList(static_cast<int>(state.range(0))));
    const bool direct = state.range(1) == 1;
    for (auto _ : state) {
        if (direct) {
            benchmark::DoNotOptimize(serializeProjectList(*list));
            continue;
        }
        // Mirrors the project records entry by entry; the finished arrays and entries are moved
        // into their parent, which spares a deep copy of the whole circuit at each level.
        OrderedJson json = OrderedJson::array();
        for (const auto& project : *list) {
            OrderedJson entry = OrderedJson::object();
            entry["id"] = project.id;
            entry["name"] = project.name;
            OrderedJson circuits = OrderedJson::array();
            for (const auto& circuit : project.circuits) {
                circuits.push_back(projectCircuitToJson(circuit));
            }
            entry["circuits"] = std::move(circuits);
            entry["activeCircuitId"] = project.activeCircuitId;
            entry["updatedAt"] = jsonNumber(project.updatedAt);
            json.push_back(std::move(entry));
        }
        // An indent of -1 puts everything on one line without added spaces, unlike the indented
        // project file above.
        benchmark::DoNotOptimize(json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
    }
}
BENCHMARK(BM_WriteProjectList)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voltaro

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();

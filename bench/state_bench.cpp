// One tick of the whole simulation loop through the circuit store: a project of five
// circuits, each a board running a sketch plus 30 parts. Budget: 2 ms per tick.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/files/project_file.h"
#include "model/parts/component_factory.h"
#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"

namespace {

using namespace voltaro;

// Drives a pin, dims the RGB LED, reads a divider and the distance sensor, redraws the OLED
// and prints a line on every run of loop.
const std::string SKETCH = R"(int n = 0;

void setup() {
  Serial.begin(9600);
  display.begin();
  pinMode(D13, OUTPUT);
}

void loop() {
  digitalWrite(D13, HIGH);
  analogWrite(D2, n % 256);
  digitalWrite(D3, n % 2);
  int level = analogRead(A0);
  int echo = pulseIn(D5, HIGH);
  display.clearDisplay();
  display.setCursor(0, 0);
  display.print(level);
  display.drawLine(0, 0, n % 128, 63, SSD1306_WHITE);
  display.drawCircle(64, 32, 10, SSD1306_WHITE);
  display.display();
  Serial.println(echo);
  n++;
  delay(100);
  digitalWrite(D13, LOW);
  delay(100);
}
)";

// Collects parts and wires for one circuit. A part has to be added before it is wired, because
// wire looks up its terminals at once.
class Builder {
  public:
    void add(const std::string& id, const std::string& type, PropertyRecord properties = {}) {
        Component component =
            createComponent(id, type, 80.0 * static_cast<double>(parts_.size()), 0);
        // Given properties overwrite those from the factory one key at a time; keys not mentioned
        // keep their defaults.
        for (auto& [key, value] : properties.items()) component.properties[key] = value;
        parts_.push_back(std::move(component));
    }
    void wire(const std::string& a, const std::string& pinA, const std::string& b,
              const std::string& pinB) {
        // Wire ids count up from w0, so they are unique within one builder but repeat from circuit
        // to circuit.
        wires_.push_back(
            Wire{"w" + std::to_string(wires_.size()), terminal(a, pinA), terminal(b, pinB)});
    }
    Circuit circuit() const { return Circuit{makeComponentList(parts_), makeWireList(wires_)}; }

  private:
    // Turns a part id and pin name into a terminal id. A labelled terminal matches by its label
    // alone, and an unlabelled one by its position, so "1" means the second terminal. An unknown
    // part or pin gives an empty id.
    std::string terminal(const std::string& id, const std::string& pin) const {
        for (const Component& c : parts_) {
            if (c.id != id) continue;
            for (std::size_t i = 0; i < c.terminals.size(); ++i) {
                const Terminal& t = c.terminals[i];
                if (t.label ? *t.label == pin : std::to_string(i) == pin) return t.id;
            }
        }
        return {};
    }
    std::vector<Component> parts_;
    std::vector<Wire> wires_;
};

// A board and 30 parts: a battery feeding nine LEDs with series resistors, three switched
// resistors (one read on A0), an LED on D13, an OLED, an RGB LED and a distance sensor.
Circuit benchCircuit(const std::string& p) {
    Builder b;
    b.add(p + "u", "esp32", {{"code", SKETCH}});
    b.add(p + "b", "battery", {{"voltage", 5}});
    // Ties the battery's terminal 0 to the board's ground, giving the supply loops and the
    // pin-driven parts a common reference.
    b.wire(p + "b", "0", p + "u", "GND");
    // Each pass adds a separate loop from battery terminal 1 through a 220 ohm resistor and an LED
    // back to terminal 0, so the nine LEDs are in parallel.
    for (int i = 0; i < 9; ++i) {
        std::string r = p + "r" + std::to_string(i), l = p + "l" + std::to_string(i);
        b.add(r, "resistor", {{"resistance", 220}});
        b.add(l, "led", {{"color", i % 2 ? "green" : "red"}});
        b.wire(p + "b", "1", r, "0");
        b.wire(r, "1", l, "0");
        b.wire(l, "1", p + "b", "0");
    }
    for (int i = 0; i < 3; ++i) {
        std::string s = p + "s" + std::to_string(i), r = p + "sr" + std::to_string(i);
        // Switches 0 and 2 are closed and switch 1 is open; their resistors are 1000, 2000 and
        // 3000 ohms.
        b.add(s, "switch", {{"closed", i != 1}});
        b.add(r, "resistor", {{"resistance", 1000 * (i + 1)}});
        b.wire(p + "b", "1", s, "0");
        b.wire(s, "1", r, "0");
        b.wire(r, "1", p + "b", "0");
    }
    // Taps the node between switch 0 and its resistor. That switch is closed, so A0 is connected
    // to the battery and not just to the resistor.
    b.wire(p + "s0", "1", p + "u", "A0");
    b.add(p + "dr", "resistor", {{"resistance", 220}});
    b.add(p + "dl", "led", {{"color", "blue"}});
    // This LED is powered by pin D13 rather than the battery, so it follows the sketch's
    // digitalWrite calls.
    b.wire(p + "u", "D13", p + "dr", "0");
    b.wire(p + "dr", "1", p + "dl", "0");
    b.wire(p + "dl", "1", p + "u", "GND");
    b.add(p + "o", "oled96");
    b.wire(p + "o", "SCL", p + "u", "SCL");
    b.wire(p + "o", "SDA", p + "u", "SDA");
    b.wire(p + "o", "GND", p + "u", "GND");
    b.wire(p + "o", "VCC", p + "u", "3V3");
    b.add(p + "x", "rgbled");
    b.wire(p + "x", "GND", p + "u", "GND");
    b.wire(p + "x", "R", p + "u", "D2");
    b.wire(p + "x", "G", p + "u", "D3");
    b.add(p + "e", "ultrasonic", {{"distance", 42}});
    b.wire(p + "e", "ECHO", p + "u", "D5");
    b.wire(p + "e", "GND", p + "u", "GND");
    return b.circuit();
}

void BM_TickSimulationFiveCircuits(benchmark::State& state) {
    MemoryKeyValueStore kv;
    ManualClock clock;
    CircuitStore store(kv, clock, clock);
    store.initProjects();
    ProjectExport file;
    file.name = "Bench";
    for (int i = 0; i < 5; ++i) {
        std::string id = "c" + std::to_string(i);
        file.circuits.push_back(
            ProjectCircuit{id, "Circuit " + std::to_string(i), benchCircuit(id + "-")});
    }
    file.activeCircuitId = "c0";
    // The project takes the same route as an imported file, through its serialized text, and the
    // result is empty if the store rejects it.
    auto projectId = store.importProject(serializeProjectExport(file));
    if (!projectId) {
        state.SkipWithError("the bench project could not be imported");
        return;
    }
    // Makes the imported project the current one before the first tick.
    store.switchProject(*projectId);

    double nowMs = 0;
    // Done ahead of the timed loop so that this one-off cost stays out of the tick times.
    store.tickSimulation(nowMs);  // compiles the five sketches
    for (auto _ : state) {
        // Simulated time moves 100 ms per tick, the length of each delay in the sketch, however
        // long the tick really takes.
        nowMs += 100;
        store.tickSimulation(nowMs);
        benchmark::DoNotOptimize(store.state().solveResult);
    }
    // Checked after the loop so the checks cost no measured time; a failure here marks the run as
    // an error.
    const auto& solve = *store.state().solveResult;
    if (!solve.converged) state.SkipWithError("the bench circuit did not solve");
    for (const auto& [board, error] : store.state().esp32Errors) {
        if (error) state.SkipWithError(("sketch failed: " + *error).c_str());
    }
    // Reports how many serial lines the first board holds, a sign that its sketch really ran and
    // printed.
    state.counters["serialLines"] =
        static_cast<double>(store.state().esp32Serial.begin()->second.size());
}
// Times are shown in microseconds, so the 2 ms budget reads as 2000.
BENCHMARK(BM_TickSimulationFiveCircuits)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

#include "analysis/solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/dense_matrix.h"
#include "analysis/mna_stamps.h"
#include "analysis/netlist.h"
#include "analysis/ratings.h"
#include "analysis/sparse_matrix.h"
#include "model/parts/catalog.h"
#include "model/parts/properties.h"

namespace voltaro {

namespace {

// How far, in units in the last place of the larger of vd and Vf, a diode's voltage may sit
// from its threshold and still count as a tie.
constexpr double TIE_ULPS = 4;

enum class ElementKind { None, Resistor, VoltageSource, Switch, Diode, CurrentSource };

struct Element {
    ElementKind kind = ElementKind::None;
    bool electrical = false;
    bool open = false;  // broken, open switch, resistance of 0 or less
    int nodeA = -1;     // node numbers of terminals 0 and 1; -1 when the part lacks one
    int nodeB = -1;
    int a = NO_UNKNOWN;  // their unknowns
    int b = NO_UNKNOWN;
    double value = 0;  // ohms, volts or amperes by kind
    int sourceRow = NO_UNKNOWN;
    // Diode family.
    bool canConduct = false;
    bool on = false;
    double forwardVolts = 0;
    double seriesOhms = 0;
};

std::optional<double> ledForwardVolts(const PropertyRecord& properties) {
    static const std::unordered_map<std::string_view, double> volts = {
        {"red", 1.8},   {"yellow", 2.0}, {"green", 2.1},    {"blue", 3.2},
        {"white", 3.2}, {"rgb", 2.2},    {"infrared", 1.2},
    };
    auto color = textProperty(properties, "color");
    if (!color) return std::nullopt;
    auto it = volts.find(*color);
    if (it == volts.end()) return std::nullopt;
    return it->second;
}

// The element class of each electrical type, looked up once per part.
ElementKind kindOf(std::string_view type) {
    static const std::unordered_map<std::string_view, ElementKind> kinds = [] {
        std::unordered_map<std::string_view, ElementKind> map;
        for (const auto& t : RESISTANCE_BASED_TYPES) map.emplace(t, ElementKind::Resistor);
        for (const auto& t : VOLTAGE_SOURCE_TYPES) map.emplace(t, ElementKind::VoltageSource);
        for (const auto& t : SWITCH_LIKE_TYPES) map.emplace(t, ElementKind::Switch);
        for (const auto& t : DIODE_FAMILY_TYPES) map.emplace(t, ElementKind::Diode);
        for (const auto& t : CURRENT_BASED_TYPES) map.emplace(t, ElementKind::CurrentSource);
        return map;
    }();
    auto it = kinds.find(type);
    return it == kinds.end() ? ElementKind::None : it->second;
}

Element describe(const Component& component, bool broken) {
    Element element;
    const auto& type = component.type;
    const auto& properties = component.properties;
    const ElementKind kind = kindOf(type);
    element.electrical = kind != ElementKind::None;
    if (kind == ElementKind::Resistor) {
        element.kind = ElementKind::Resistor;
        element.value = numberProperty(properties, "resistance").value_or(0);
        element.open = !(element.value > 0);
    } else if (kind == ElementKind::VoltageSource) {
        element.kind = ElementKind::VoltageSource;
        element.value = numberProperty(properties, "voltage").value_or(0);
    } else if (kind == ElementKind::Switch) {
        element.kind = ElementKind::Switch;
        element.open = !boolProperty(properties, "closed").value_or(true);
    } else if (kind == ElementKind::Diode) {
        element.kind = ElementKind::Diode;
        if (type == "led") {
            auto volts = ledForwardVolts(properties);
            element.canConduct = volts.has_value();
            element.forwardVolts = volts.value_or(0);
            element.seriesOhms = LED_SERIES_OHMS;
        } else {
            element.canConduct = true;
            element.forwardVolts =
                numberProperty(properties, "voltage").value_or(DEFAULT_DIODE_FORWARD_VOLTS);
            element.seriesOhms = DIODE_SERIES_OHMS;
        }
    } else if (kind == ElementKind::CurrentSource) {
        element.kind = ElementKind::CurrentSource;
        element.value = numberProperty(properties, "current").value_or(0);
    }
    if (broken) element.open = true;
    return element;
}

// Which node the solution is measured against: the first rule that finds one.
std::optional<int> chooseReference(const std::vector<Component>& components,
                                   const std::vector<Element>& elements,
                                   const NodeAssignment& nodes,
                                   const std::vector<std::optional<int>>& driveGroundNodes) {
    auto terminalZero = [&](std::size_t i) -> std::optional<int> {
        if (nodes.terminalCount(i) == 0) return std::nullopt;
        return nodes.nodeOf(i, 0);
    };
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (components[i].type == "ground") return terminalZero(i);
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (elements[i].kind == ElementKind::VoltageSource) return terminalZero(i);
    }
    if (!driveGroundNodes.empty() && driveGroundNodes.front()) return driveGroundNodes.front();
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (elements[i].electrical) return terminalZero(i);
    }
    return terminalZero(0);
}

double branchCurrent(const Element& element, const std::vector<double>& nodeVolts,
                     const std::vector<double>& solution) {
    auto volts = [&](int node) { return node < 0 ? 0.0 : nodeVolts[node]; };
    const double v0 = volts(element.nodeA);
    const double v1 = volts(element.nodeB);
    switch (element.kind) {
        case ElementKind::Resistor:
            return element.open ? 0.0 : (v0 - v1) / element.value;
        case ElementKind::Switch:
            return element.open ? 0.0 : (v0 - v1) / CLOSED_SWITCH_OHMS;
        case ElementKind::Diode:
            if (element.open || !element.on) return 0.0;
            return (v0 - v1 - element.forwardVolts) / element.seriesOhms;
        case ElementKind::VoltageSource:
            // The unknown is the current into terminal 1 from the circuit; the source
            // delivers power when it leaves terminal 1 instead.
            return -solution[element.sourceRow];
        case ElementKind::CurrentSource:
            return element.value;
        case ElementKind::None:
            break;
    }
    return 0.0;
}

SolveResult failure(IdSet broken, const std::string& message) {
    SolveResult result;
    result.converged = false;
    result.error = message;
    result.brokenComponentIds = std::move(broken);
    return result;
}

// Disjoint sets of node numbers, with path compression.
class NodeSets {
  public:
    explicit NodeSets(std::size_t count) : parent_(count) {
        std::iota(parent_.begin(), parent_.end(), 0);
    }
    int root(int node) {
        while (parent_[node] != node) node = parent_[node] = parent_[parent_[node]];
        return node;
    }
    void join(int a, int b) { parent_[root(a)] = root(b); }

  private:
    std::vector<int> parent_;
};

// The circuit as MNA elements and unknowns: voltages of the non-reference nodes (sorted by
// name as text), then one current per voltage source and one per pin drive.
class CircuitSystem {
  public:
    CircuitSystem(const std::vector<Component>& components, const NodeAssignment& nodes,
                  const std::vector<bool>& broken, const std::vector<PinDrive>& drives)
        : components_(components), nodes_(nodes), drives_(drives) {
        describeParts(broken);
        locateDrives();
        reference_ = chooseReference(components_, elements_, nodes_, driveGroundNodes_);
        numberUnknowns();
        checkHeldWithoutDiodes();
    }

    // The system for the present diode states. Nothing ties a node to the reference on its
    // own: a node that no conducting part holds must show as a singular system rather than
    // sit quietly at 0 V.
    template <class System>
    void assemble(System& system) const {
        system.reset(static_cast<std::size_t>(size_));
        for (const auto& element : elements_) stampElement(system, element);
        for (std::size_t j = 0; j < drives_.size(); ++j) {
            stampVoltageSource(system, unknownOf(driveGroundNodes_[j]),
                               unknownOf(drivePinNodes_[j]), driveRow(j), drives_[j].volts);
        }
    }

    // True when some node of the system has no conducting path to the reference. Decided on
    // the wiring rather than from pivots: a closed switch's 1e6 S leaves rounding pivots far
    // above the floor in a group that is in fact floating, and its voltages would be made up.
    bool hasFloatingNodes() const {
        if (heldWithoutDiodes_) return false;
        NodeSets sets = conductingSets();
        const int ground = nodes_.nodeCount;
        for (const auto& element : elements_) {
            if (element.kind == ElementKind::Diode && element.on && !element.open) {
                sets.join(at(element.nodeA), at(element.nodeB));
            }
        }
        const int held = sets.root(ground);
        return std::any_of(ordered_.begin(), ordered_.end(),
                           [&](int node) { return sets.root(node) != held; });
    }

    // Takes the node voltages of a solution and judges every diode against them together;
    // true when some diode changed state.
    bool updateDiodes(const std::vector<double>& solution) {
        for (std::size_t k = 0; k < ordered_.size(); ++k) nodeVolts_[ordered_[k]] = solution[k];
        bool changed = false;
        for (auto& element : elements_) {
            if (element.kind != ElementKind::Diode) continue;
            const double vd = volts(element.nodeA) - volts(element.nodeB);
            const double vf = element.forwardVolts;
            // Equality changes no state, and rounding must not break a tie: vd a few units in
            // the last place off Vf would flip the part on every solve. Comparisons with NaN
            // are false, so a NaN voltage changes no state either.
            const double slack = TIE_ULPS * std::numeric_limits<double>::epsilon() *
                                 std::max(std::fabs(vd), std::fabs(vf));
            bool next = element.on;
            // An on part's current (vd - Vf) / Rs below 0 turns it off.
            if (element.on && vd - vf < -slack) next = false;
            if (!element.on && element.canConduct && vd - vf > slack) next = true;
            changed = changed || next != element.on;
            element.on = next;
        }
        return changed;
    }

    int size() const { return size_; }

    SolveResult result(IdSet broken, const std::vector<double>& solution) const {
        SolveResult result;
        result.brokenComponentIds = std::move(broken);
        // The unknowns are already in the map's order.
        for (int node : ordered_) {
            result.nodeVoltages.emplace_hint(result.nodeVoltages.end(), nodeName(node),
                                             nodeVolts_[node]);
        }
        if (reference_) result.nodeVoltages.emplace(nodeName(*reference_), 0.0);
        for (std::size_t i = 0; i < components_.size(); ++i) {
            if (!elements_[i].electrical) continue;
            result.branchCurrents.insert_or_assign(
                components_[i].id, branchCurrent(elements_[i], nodeVolts_, solution));
        }
        return result;
    }

  private:
    void describeParts(const std::vector<bool>& broken) {
        inSystem_.assign(static_cast<std::size_t>(nodes_.nodeCount), false);
        elements_.reserve(components_.size());
        for (std::size_t i = 0; i < components_.size(); ++i) {
            Element element = describe(components_[i], broken[i]);
            if (element.electrical) {
                const std::size_t count = nodes_.terminalCount(i);
                for (std::size_t t = 0; t < count; ++t) inSystem_[nodes_.nodeOf(i, t)] = true;
                if (count > 0) element.nodeA = nodes_.nodeOf(i, 0);
                if (count > 1) element.nodeB = nodes_.nodeOf(i, 1);
            }
            elements_.push_back(element);
        }
    }

    // Drives name terminals by id; an id that no terminal carries touches no node.
    void locateDrives() {
        if (drives_.empty()) return;
        std::unordered_map<std::string_view, int> terminalNodes;
        terminalNodes.reserve(nodes_.terminalNodes.size());
        for (std::size_t i = 0; i < components_.size(); ++i) {
            for (std::size_t t = 0; t < components_[i].terminals.size(); ++t) {
                terminalNodes.try_emplace(components_[i].terminals[t].id, nodes_.nodeOf(i, t));
            }
        }
        auto lookUp = [&](const std::string& id) -> std::optional<int> {
            auto it = terminalNodes.find(id);
            if (it == terminalNodes.end()) return std::nullopt;
            inSystem_[it->second] = true;
            return it->second;
        };
        for (const auto& drive : drives_) {
            drivePinNodes_.push_back(lookUp(drive.terminalId));
            driveGroundNodes_.push_back(lookUp(drive.groundTerminalId));
        }
    }

    void numberUnknowns() {
        const std::size_t nodeCount = static_cast<std::size_t>(nodes_.nodeCount);
        for (int n = 0; n < nodes_.nodeCount; ++n) {
            if (inSystem_[n] && n != reference_) ordered_.push_back(n);
        }
        // Text order of the names: "n10" comes before "n2".
        std::sort(ordered_.begin(), ordered_.end(), nodeNameLess);
        unknownOfNode_.assign(nodeCount, NO_UNKNOWN);
        for (std::size_t k = 0; k < ordered_.size(); ++k) {
            unknownOfNode_[ordered_[k]] = static_cast<int>(k);
        }
        int sources = 0;
        for (auto& element : elements_) {
            element.a = unknownOf(element.nodeA);
            element.b = unknownOf(element.nodeB);
            if (element.kind == ElementKind::VoltageSource) {
                element.sourceRow = static_cast<int>(ordered_.size()) + sources++;
            }
        }
        firstDriveRow_ = static_cast<int>(ordered_.size()) + sources;
        size_ = firstDriveRow_ + static_cast<int>(drives_.size());
        nodeVolts_.assign(nodeCount, 0.0);
    }

    // The nodes joined by everything that conducts whatever the diodes do: resistances above
    // 0, closed switch-likes, voltage sources and pin drives. Current sources hold nothing.
    // Set nodeCount stands for the reference, and for the missing terminal of a part that
    // lacks one, whose stamp entries are left out just as the reference's are.
    NodeSets conductingSets() const {
        NodeSets sets(static_cast<std::size_t>(nodes_.nodeCount) + 1);
        if (reference_) sets.join(*reference_, nodes_.nodeCount);
        for (const auto& element : elements_) {
            if (!element.electrical || element.open) continue;
            if (element.kind == ElementKind::Resistor || element.kind == ElementKind::Switch ||
                element.kind == ElementKind::VoltageSource) {
                sets.join(at(element.nodeA), at(element.nodeB));
            }
        }
        for (std::size_t j = 0; j < drives_.size(); ++j) {
            sets.join(at(drivePinNodes_[j]), at(driveGroundNodes_[j]));
        }
        return sets;
    }

    void checkHeldWithoutDiodes() {
        NodeSets sets = conductingSets();
        const int held = sets.root(nodes_.nodeCount);
        heldWithoutDiodes_ = std::all_of(ordered_.begin(), ordered_.end(),
                                         [&](int node) { return sets.root(node) == held; });
    }

    // A node number for the sets; the reference's stand-in when there is none.
    int at(int node) const { return node < 0 ? nodes_.nodeCount : node; }
    int at(std::optional<int> node) const { return node ? *node : nodes_.nodeCount; }

    template <class System>
    static void stampElement(System& system, const Element& element) {
        if (!element.electrical || element.open) return;
        switch (element.kind) {
            case ElementKind::Resistor:
                stampResistor(system, element.a, element.b, element.value);
                break;
            case ElementKind::VoltageSource:
                stampVoltageSource(system, element.a, element.b, element.sourceRow, element.value);
                break;
            case ElementKind::Switch:
                stampClosedSwitch(system, element.a, element.b);
                break;
            case ElementKind::Diode:
                if (element.on) {
                    stampDiodeOn(system, element.a, element.b, element.forwardVolts,
                                 element.seriesOhms);
                }
                break;
            case ElementKind::CurrentSource:
                stampCurrentSource(system, element.a, element.b, element.value);
                break;
            case ElementKind::None:
                break;
        }
    }

    int unknownOf(int node) const { return node < 0 ? NO_UNKNOWN : unknownOfNode_[node]; }
    int unknownOf(std::optional<int> node) const { return node ? unknownOf(*node) : NO_UNKNOWN; }
    int driveRow(std::size_t j) const { return firstDriveRow_ + static_cast<int>(j); }
    // A node outside the system has no voltage and counts as 0.
    double volts(int node) const { return node < 0 ? 0.0 : nodeVolts_[node]; }

    const std::vector<Component>& components_;
    const NodeAssignment& nodes_;
    const std::vector<PinDrive>& drives_;
    std::vector<Element> elements_;
    std::vector<bool> inSystem_;
    std::vector<std::optional<int>> drivePinNodes_, driveGroundNodes_;
    std::optional<int> reference_;
    std::vector<int> ordered_;  // node numbers of the node unknowns, in unknown order
    std::vector<int> unknownOfNode_;
    int firstDriveRow_ = 0;
    int size_ = 0;
    bool heldWithoutDiodes_ = false;
    std::vector<double> nodeVolts_;
};

SparseSystem::Outcome solveLinear(DenseSystem& system, std::vector<double>& x) {
    return system.solve(x) ? SparseSystem::Outcome::Solved : SparseSystem::Outcome::Singular;
}

SparseSystem::Outcome solveLinear(SparseSystem& system, std::vector<double>& x) {
    return system.solve(x);
}

// The diode iteration on one kind of linear system.
template <class System>
SolveResult iterate(CircuitSystem& circuitSystem, System& system, const IdSet& broken) {
    std::vector<double> solution;
    for (int pass = 0; pass < MAX_LINEAR_SOLVES; ++pass) {
        if (circuitSystem.hasFloatingNodes()) {
            return failure(broken, SINGULAR_MATRIX_ERROR);
        }
        circuitSystem.assemble(system);
        switch (solveLinear(system, solution)) {
            case SparseSystem::Outcome::Solved:
                break;
            case SparseSystem::Outcome::Singular:
                return failure(broken, SINGULAR_MATRIX_ERROR);
            case SparseSystem::Outcome::TooLarge:
                return failure(broken, CIRCUIT_TOO_LARGE_ERROR);
        }
        if (!circuitSystem.updateDiodes(solution)) {
            return circuitSystem.result(broken, solution);
        }
    }
    return failure(broken, DIODE_OSCILLATION_ERROR);
}

}  // namespace

SolveResult solveCircuit(const Circuit& circuit, const SolveOptions& options) {
    return solveCircuitWith(circuit, options, LinearMethod::Automatic);
}

SolveResult solveCircuitWith(const Circuit& circuit, const SolveOptions& options,
                             LinearMethod method) {
    if (!circuit.components || circuit.components->empty()) return EMPTY_SOLVE_RESULT;
    const std::vector<Component>& components = *circuit.components;
    static const std::vector<Wire> noWires;
    const NodeAssignment nodes = assignNodes(components, circuit.wires ? *circuit.wires : noWires);

    // Broken parts are judged afresh on every call and reported whatever the outcome.
    const std::vector<bool> brokenMarks = markBrokenParts(components, nodes);
    IdSet broken;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (brokenMarks[i]) broken.insert(components[i].id);
    }

    CircuitSystem circuitSystem(components, nodes, brokenMarks, options.pinDrives);
    const int size = circuitSystem.size();
    if (size > MAX_UNKNOWNS) return failure(std::move(broken), CIRCUIT_TOO_LARGE_ERROR);
    const bool dense = method == LinearMethod::Dense ||
                       (method == LinearMethod::Automatic && size <= DENSE_UNKNOWNS_LIMIT);
    try {
        if (dense) {
            DenseSystem system;
            return iterate(circuitSystem, system, broken);
        }
        SparseSystem system;
        return iterate(circuitSystem, system, broken);
    } catch (const std::bad_alloc&) {
        // Fill-in beyond what the factor limit foresaw, on a machine short of memory.
        return failure(std::move(broken), CIRCUIT_TOO_LARGE_ERROR);
    }
}

}  // namespace voltaro

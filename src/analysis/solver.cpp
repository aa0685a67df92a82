#include "analysis/solver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "analysis/dense_matrix.h"
#include "analysis/mna_stamps.h"
#include "analysis/netlist.h"
#include "analysis/ratings.h"
#include "analysis/size_limit.h"
#include "analysis/sparse_matrix.h"
#include "model/node_numbering.h"
#include "model/parts/catalog.h"
#include "model/parts/properties.h"

namespace voltaro {

namespace {

// How far, in units in the last place of the larger of vd and Vf, a diode's voltage may sit
// from its threshold and still count as a tie.
constexpr double TIE_ULPS = 4;

enum class ElementKind : std::uint8_t {
    None,
    Resistor,
    VoltageSource,
    Switch,
    Diode,
    CurrentSource
};

// A part as the lists give it, the same for every solve of them (40 bytes: large circuits
// keep one per part).
struct Element {
    ElementKind kind = ElementKind::None;
    bool electrical = false;
    bool open = false;        // broken, open switch, resistance of 0 or less
    bool canConduct = false;  // diode family
    int nodeA = -1;           // node numbers of terminals 0 and 1; -1 when the part lacks one
    int nodeB = -1;
    double value = 0;  // ohms, volts or amperes by kind
    // Diode family.
    double forwardVolts = 0;
    double seriesOhms = 0;
};

// What one solve makes of an element: the unknowns of its terminals for the present layout,
// the current unknown of a voltage source or a closed switch-like part, and whether a diode
// conducts.
struct ElementState {
    int a = NO_UNKNOWN;
    int b = NO_UNKNOWN;
    int sourceRow = NO_UNKNOWN;
    bool on = false;
};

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

double branchCurrent(const Element& element, const ElementState& state,
                     const std::vector<double>& nodeVolts, const std::vector<double>& solution) {
    auto volts = [&](int node) { return node < 0 ? 0.0 : nodeVolts[node]; };
    const double v0 = volts(element.nodeA);
    const double v1 = volts(element.nodeB);
    switch (element.kind) {
        case ElementKind::Resistor:
            return element.open ? 0.0 : (v0 - v1) / element.value;
        case ElementKind::Switch:
            // Without a row both ends are one node, or nodes without a voltage.
            if (element.open || state.sourceRow == NO_UNKNOWN) return 0.0;
            return solution[state.sourceRow];
        case ElementKind::Diode:
            if (element.open || !state.on) return 0.0;
            return (v0 - v1 - element.forwardVolts) / element.seriesOhms;
        case ElementKind::VoltageSource:
            // The unknown is the current into terminal 1 from the circuit; the source
            // delivers power when it leaves terminal 1 instead.
            return -solution[state.sourceRow];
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

// How much each off diode is taken to leak when an off diode's state is decided on a node
// that nothing conducting holds: about what a real diode leaks at a few volts. Only the
// offset given by a current source into such a node depends on it; the rest is the limit of
// equal leaks as they vanish.
constexpr double LEAK_SIEMENS = 1e-9;

// `on`: whether a diode conducts.
bool conducts(const Element& element, bool on, bool withDiodes) {
    if (!element.electrical || element.open) return false;
    switch (element.kind) {
        case ElementKind::Resistor:
        case ElementKind::Switch:
        case ElementKind::VoltageSource:
            return true;
        case ElementKind::Diode:
            return withDiodes && on;
        default:
            return false;
    }
}

using NodeChoices = std::vector<std::optional<int>>;

// The nodes joined by everything that conducts whatever the diodes do: resistances above 0,
// closed switch-likes, voltage sources and pin drives (from pins to grounds); with
// withDiodes, also the diodes that are on by `states` (none without them). Current sources
// hold nothing. Set nodeCount
// stands for the reference, and for the missing terminal of a part that lacks one, whose
// stamp entries are left out just as the reference's are.
NodeSets conductingSets(const std::vector<Element>& elements,
                        const std::vector<ElementState>* states, int nodeCount,
                        std::optional<int> reference, const NodeChoices& pins,
                        const NodeChoices& grounds, bool withDiodes) {
    auto at = [&](int node) { return node < 0 ? nodeCount : node; };
    NodeSets sets(static_cast<std::size_t>(nodeCount) + 1);
    if (reference) sets.join(*reference, nodeCount);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& element = elements[i];
        const bool on = states && (*states)[i].on;
        if (conducts(element, on, withDiodes)) sets.join(at(element.nodeA), at(element.nodeB));
    }
    for (std::size_t j = 0; j < pins.size(); ++j) {
        sets.join(at(pins[j].value_or(-1)), at(grounds[j].value_or(-1)));
    }
    return sets;
}

// Whether the sets leave every node of the system in the reference's set.
bool allHeld(NodeSets& sets, const std::vector<int>& systemNodes, int nodeCount) {
    const int held = sets.root(nodeCount);
    return std::all_of(systemNodes.begin(), systemNodes.end(),
                       [&](int node) { return sets.root(node) == held; });
}

// Every system node but the reference, in the text order of their names ("n10" before "n2"):
// the node unknowns of a circuit solved as one island.
std::vector<int> wholeOrderOf(const std::vector<int>& systemNodes, std::optional<int> reference) {
    std::vector<int> ordered;
    ordered.reserve(systemNodes.size());
    for (int n : systemNodes) {
        if (n != reference) ordered.push_back(n);
    }
    std::sort(ordered.begin(), ordered.end(), nodeNameLess);
    return ordered;
}

}  // namespace

// What the solver takes from the lists alone, made once for each change of them.
struct WiredParts {
    ComponentList list;  // the components, which the views below point into
    std::vector<Element> elements;
    std::vector<bool> inSystem;    // by node: whether an electrical part touches it
    std::vector<int> systemNodes;  // those nodes, in number order
    std::vector<int> groundNodes;  // terminal 0 nodes of the ground parts, in list order
    // The electrical part whose current each id reports, in id order: of parts that share an
    // id, the last in list order.
    std::vector<std::size_t> currentParts;
    // With wiring kept for many solves, their ids one after another (each ending at its
    // entry of currentIdEnds): a large circuit's ids, read in id order, are scattered over
    // memory.
    std::string currentIdText;
    std::vector<std::size_t> currentIdEnds;
    // The node the solution is measured against, as far as the parts decide it.
    ReferenceChoice reference;
    // Without drives: the node unknowns of the circuit as one island, and whether it is one
    // whatever the diodes do.
    std::vector<int> wholeOrder;
    bool heldWithoutDiodes = false;

    // Terminal id -> node; of terminals that share an id, the first names it. Made when a
    // solve with drives first asks.
    const std::unordered_map<std::string_view, int>& terminalNodes(
        const NodeAssignment& nodes) const {
        std::call_once(terminalsMade_, [&] {
            const std::vector<Component>& components = *list;
            terminalNodes_.reserve(nodes.terminalNodes.size());
            for (std::size_t i = 0; i < components.size(); ++i) {
                for (std::size_t t = 0; t < components[i].terminals.size(); ++t) {
                    terminalNodes_.try_emplace(components[i].terminals[t].id, nodes.nodeOf(i, t));
                }
            }
        });
        return terminalNodes_;
    }

  private:
    mutable std::once_flag terminalsMade_;
    mutable std::unordered_map<std::string_view, int> terminalNodes_;
};

namespace {

std::shared_ptr<const WiredParts> wireParts(const ComponentList& list, const NodeAssignment& nodes,
                                            const std::vector<bool>& broken,
                                            const std::vector<std::size_t>& partsById, bool keep) {
    auto wired = std::make_shared<WiredParts>();
    const std::vector<Component>& components = *list;
    wired->list = list;
    wired->inSystem.assign(static_cast<std::size_t>(nodes.nodeCount), false);
    wired->elements.reserve(components.size());
    for (std::size_t i = 0; i < components.size(); ++i) {
        Element element = describe(components[i], broken[i]);
        if (element.electrical) {
            const std::size_t count = nodes.terminalCount(i);
            for (std::size_t t = 0; t < count; ++t) wired->inSystem[nodes.nodeOf(i, t)] = true;
            if (count > 0) element.nodeA = nodes.nodeOf(i, 0);
            if (count > 1) element.nodeB = nodes.nodeOf(i, 1);
        }
        wired->elements.push_back(element);
        if (components[i].type == "ground" && nodes.terminalCount(i) > 0) {
            wired->groundNodes.push_back(nodes.nodeOf(i, 0));
        }
    }
    for (int n = 0; n < nodes.nodeCount; ++n) {
        if (wired->inSystem[static_cast<std::size_t>(n)]) wired->systemNodes.push_back(n);
    }
    // Parts that share an id are next to each other in id order, in list order.
    for (std::size_t i : partsById) {
        if (!wired->elements[i].electrical) continue;
        std::vector<std::size_t>& parts = wired->currentParts;
        if (!parts.empty() && components[parts.back()].id == components[i].id) {
            parts.back() = i;
        } else {
            parts.push_back(i);
        }
    }
    if (keep) {
        for (std::size_t i : wired->currentParts) {
            wired->currentIdText += components[i].id;
            wired->currentIdEnds.push_back(wired->currentIdText.size());
        }
    }
    if (components.empty()) return wired;

    wired->reference = chooseReference(components, nodes);
    wired->wholeOrder = wholeOrderOf(wired->systemNodes, wired->reference.node);
    NodeSets sets = conductingSets(wired->elements, nullptr, nodes.nodeCount, wired->reference.node,
                                   {}, {}, false);
    wired->heldWithoutDiodes = allHeld(sets, wired->systemNodes, nodes.nodeCount);
    return wired;
}

// The matrix stamps alone, as they are made.
struct StampRecorder {
    std::vector<MatrixEntry>& entries;

    void reset(std::size_t) { entries.clear(); }
    void add(std::size_t row, std::size_t column, double value) {
        entries.push_back({static_cast<int>(row), static_cast<int>(column), value});
    }
    void addRhs(std::size_t, double) {}
};

// The stamps of a system as they were made, for residuals worked out in a wider type than
// the solve's: a sum of stamps at one place would already have rounded.
struct StampLog {
    const std::vector<MatrixEntry>& entries;
    const std::vector<double>& rhs;
};

// The circuit as MNA elements and unknowns: voltages of the non-reference nodes (sorted by
// name as text), then one current per voltage source and per closed switch-like part, in
// part order, and one per ideal pin drive.
//
// The nodes fall into islands: groups that conducting parts (and the diodes that are on)
// join. The island of the reference is solved against it; another island that holds a
// source, a pin drive or a current source loop is solved against a reference of its own; an
// island without any carries no current and its nodes get no voltage.
class CircuitSystem {
  public:
    CircuitSystem(const std::vector<Component>& components, const CompiledWiring& wiring,
                  const std::vector<PinDrive>& drives)
        : components_(components),
          nodes_(wiring.nodes),
          wired_(*wiring.parts),
          drives_(drives),
          elements_(wired_.elements),
          states_(elements_.size()),
          systemNodes_(&wired_.systemNodes),
          groundNodes_(wired_.groundNodes),
          reference_(wired_.reference.node) {
        locateDrives();
        if (!driveGroundNodes_.empty()) {
            reference_ = wired_.reference.withDrives(driveGroundNodes_.front());
        }
        nodeVolts_.assign(static_cast<std::size_t>(nodes_.nodeCount), 0.0);
        unknownOfNode_.assign(static_cast<std::size_t>(nodes_.nodeCount), NO_UNKNOWN);
        if (drives_.empty()) {
            heldWithoutDiodes_ = wired_.heldWithoutDiodes;
        } else {
            NodeSets sets = conductingSets(false);
            heldWithoutDiodes_ = allHeld(sets, *systemNodes_, nodes_.nodeCount);
        }
        layOutWhole();
    }

    // Splits the nodes into islands for the present diode states and numbers the unknowns.
    void layOut() {
        if (heldWithoutDiodes_) return;
        NodeSets sets = conductingSets(true);
        if (allHeld(sets, *systemNodes_, nodes_.nodeCount)) {
            if (split_) layOutWhole();
            return;
        }
        layOutIslands(sets);
    }

    // The system for the present diode states and islands. Nothing ties a node to a reference
    // on its own: an island is anchored only at its chosen reference.
    template <class System>
    void assemble(System& system) const {
        system.reset(static_cast<std::size_t>(size_));
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            stampElement(system, elements_[i], states_[i]);
        }
        for (std::size_t j = 0; j < drives_.size(); ++j) {
            const PinDrive& drive = drives_[j];
            // A drive that is not a number is solved as 0 V; the nodes it reaches are set to
            // NaN afterwards.
            const double volts = std::isfinite(drive.volts) ? drive.volts : 0.0;
            const int ground = unknownOf(driveGroundNodes_[j]);
            const int pin = unknownOf(drivePinNodes_[j]);
            if (drive.seriesOhms > 0) {
                stampResistor(system, ground, pin, drive.seriesOhms);
                stampCurrentSource(system, ground, pin, volts / drive.seriesOhms);
            } else {
                stampVoltageSource(system, ground, pin, driveRows_[j], volts);
            }
        }
    }

    int size() const { return size_; }
    // At most five matrix entries per element and per drive.
    std::size_t stampBound() const { return 5 * (elements_.size() + drives_.size()); }
    int nodeUnknowns() const { return static_cast<int>(ordered_.size()); }

    // Takes the node voltages of a solution x as `solution`; the nodes that a drive which is
    // not a number reaches become NaN, and so do the currents of the sources among them.
    void takeSolution(const std::vector<double>& x, std::vector<double>& solution) {
        solution = x;
        for (int node : *systemNodes_) nodeVolts_[node] = 0.0;
        for (std::size_t k = 0; k < ordered_.size(); ++k) nodeVolts_[ordered_[k]] = solution[k];
        if (std::any_of(drives_.begin(), drives_.end(),
                        [](const PinDrive& d) { return !std::isfinite(d.volts); })) {
            spreadNotANumber(solution);
        }
        leakValid_ = false;
    }

    // Judges every diode against the solution together; true when some diode changed state.
    bool updateDiodes() {
        bool changed = false;
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            const Element& element = elements_[i];
            bool& on = states_[i].on;
            if (element.kind != ElementKind::Diode) continue;
            double vd = 0;
            if (!split_ || sameSolvedIsland(element.nodeA, element.nodeB)) {
                vd = volts(element.nodeA) - volts(element.nodeB);
            } else {
                if (!leakValid_) computeLeakOffsets();
                vd = leakVolts(element.nodeA) - leakVolts(element.nodeB);
            }
            const double vf = element.forwardVolts;
            // Equality changes no state, and rounding must not break a tie: vd a few units in
            // the last place off Vf would flip the part on every solve. Comparisons with NaN
            // are false, so a NaN voltage changes no state either.
            const double slack = TIE_ULPS * std::numeric_limits<double>::epsilon() *
                                 std::max(std::fabs(vd), std::fabs(vf));
            bool next = on;
            // An on part's current (vd - Vf) / Rs below 0 turns it off.
            if (on && vd - vf < -slack) next = false;
            if (!on && element.canConduct && !element.open && vd - vf > slack) next = true;
            changed = changed || next != on;
            on = next;
        }
        return changed;
    }

    // A current source between two islands drives current where nothing can take it.
    bool currentHasNoPath() const {
        if (!split_) return false;
        return std::any_of(elements_.begin(), elements_.end(), [&](const Element& element) {
            return element.kind == ElementKind::CurrentSource && !element.open &&
                   element.value != 0 && islandOf(element.nodeA) != islandOf(element.nodeB);
        });
    }

    SolveResult result(IdSet broken, const std::vector<double>& solution) const {
        SolveResult result;
        result.brokenComponentIds = std::move(broken);
        // The unknowns are already in the map's order.
        for (int node : ordered_) {
            result.nodeVoltages.emplace_hint(result.nodeVoltages.end(), nodeName(node),
                                             nodeVolts_[node]);
        }
        if (reference_) result.nodeVoltages.emplace(nodeName(*reference_), 0.0);
        if (split_) describeIslands(result);
        // In id order, so each goes in at the end; of parts that share an id, the last counts.
        auto& currents = result.branchCurrents;
        const std::vector<std::size_t>& parts = wired_.currentParts;
        const bool packed = !wired_.currentIdEnds.empty();
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const std::size_t i = parts[k];
            const double amps = branchCurrent(elements_[i], states_[i], nodeVolts_, solution);
            if (packed) {
                const std::size_t start = k == 0 ? 0 : wired_.currentIdEnds[k - 1];
                const std::string_view id(wired_.currentIdText.data() + start,
                                          wired_.currentIdEnds[k] - start);
                currents.emplace_hint(currents.end(), id, amps);
            } else {
                currents.emplace_hint(currents.end(), components_[i].id, amps);
            }
        }
        return result;
    }

  private:
    // Drives name terminals by id; an id that no terminal carries touches no node. A drive's
    // node that no electrical part touches joins the system.
    void locateDrives() {
        if (drives_.empty()) return;
        const auto& terminalNodes = wired_.terminalNodes(nodes_);
        auto lookUp = [&](const std::string& id) -> std::optional<int> {
            auto it = terminalNodes.find(id);
            if (it == terminalNodes.end()) return std::nullopt;
            const auto node = static_cast<std::size_t>(it->second);
            if (!wired_.inSystem[node] && (addedNodes_.empty() || !addedNodes_[node])) {
                if (addedNodes_.empty()) addedNodes_.assign(wired_.inSystem.size(), false);
                addedNodes_[node] = true;
            }
            return it->second;
        };
        for (const auto& drive : drives_) {
            drivePinNodes_.push_back(lookUp(drive.terminalId));
            driveGroundNodes_.push_back(lookUp(drive.groundTerminalId));
        }
        if (addedNodes_.empty()) return;
        for (int n = 0; n < nodes_.nodeCount; ++n) {
            const auto k = static_cast<std::size_t>(n);
            if (wired_.inSystem[k] || addedNodes_[k]) ownSystemNodes_.push_back(n);
        }
        systemNodes_ = &ownSystemNodes_;
    }

    // Every node in the reference's island: the unknowns of the whole circuit in one system.
    void layOutWhole() {
        split_ = false;
        if (systemNodes_ == &wired_.systemNodes && reference_ == wired_.reference.node) {
            ordered_ = wired_.wholeOrder;
        } else {
            ordered_ = wholeOrderOf(*systemNodes_, reference_);
        }
        numberUnknowns();
    }

    void layOutIslands(NodeSets& sets) {
        split_ = true;
        const std::size_t slots = static_cast<std::size_t>(nodes_.nodeCount) + 1;
        islandOfNode_.assign(slots, -1);
        islandReference_.clear();
        islandSolved_.clear();
        std::vector<int> islandOfRoot(slots, -1);
        auto islandOfSet = [&](int node) {
            int& island = islandOfRoot[static_cast<std::size_t>(sets.root(node))];
            if (island < 0) {
                island = static_cast<int>(islandReference_.size());
                islandReference_.push_back(-1);
                islandSolved_.push_back(false);
            }
            return island;
        };
        // The reference's island comes first and is always solved, as a circuit without
        // islands would be.
        islandOfNode_[static_cast<std::size_t>(nodes_.nodeCount)] = islandOfSet(nodes_.nodeCount);
        islandSolved_[0] = true;
        islandReference_[0] = reference_.value_or(-1);
        for (int n : *systemNodes_) islandOfNode_[static_cast<std::size_t>(n)] = islandOfSet(n);
        if (reference_) islandOfNode_[static_cast<std::size_t>(*reference_)] = 0;

        for (const auto& element : elements_) {
            if (!element.electrical || element.open) continue;
            const bool source = element.kind == ElementKind::VoltageSource ||
                                (element.kind == ElementKind::CurrentSource &&
                                 islandOf(element.nodeA) == islandOf(element.nodeB));
            if (source) islandSolved_[static_cast<std::size_t>(islandOf(element.nodeA))] = true;
        }
        for (std::size_t j = 0; j < drives_.size(); ++j) {
            islandSolved_[static_cast<std::size_t>(islandOf(at(drivePinNodes_[j])))] = true;
        }
        // Another island's reference: its first ground part's node, or else its first node.
        for (int node : groundNodes_) {
            int& chosen = islandReference_[static_cast<std::size_t>(islandOf(node))];
            if (chosen < 0) chosen = node;
        }
        for (int n : *systemNodes_) {
            int& chosen = islandReference_[static_cast<std::size_t>(islandOf(n))];
            if (chosen < 0) chosen = n;
        }
        ordered_.clear();
        for (int n : *systemNodes_) {
            const int island = islandOf(n);
            if (islandSolved_[static_cast<std::size_t>(island)] &&
                islandReference_[static_cast<std::size_t>(island)] != n) {
                ordered_.push_back(n);
            }
        }
        std::sort(ordered_.begin(), ordered_.end(), nodeNameLess);
        numberUnknowns();
    }

    void numberUnknowns() {
        std::fill(unknownOfNode_.begin(), unknownOfNode_.end(), NO_UNKNOWN);
        for (std::size_t k = 0; k < ordered_.size(); ++k) {
            unknownOfNode_[ordered_[k]] = static_cast<int>(k);
        }
        int rows = static_cast<int>(ordered_.size());
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            const Element& element = elements_[i];
            ElementState& state = states_[i];
            state.a = unknownOf(element.nodeA);
            state.b = unknownOf(element.nodeB);
            state.sourceRow = NO_UNKNOWN;
            if (element.kind == ElementKind::VoltageSource) state.sourceRow = rows++;
            if (element.kind == ElementKind::Switch && element.electrical && !element.open &&
                (state.a != NO_UNKNOWN || state.b != NO_UNKNOWN)) {
                state.sourceRow = rows++;
            }
        }
        driveRows_.assign(drives_.size(), NO_UNKNOWN);
        for (std::size_t j = 0; j < drives_.size(); ++j) {
            if (!(drives_[j].seriesOhms > 0)) driveRows_[j] = rows++;
        }
        size_ = rows;
    }

    NodeSets conductingSets(bool withDiodes) const {
        return voltaro::conductingSets(elements_, &states_, nodes_.nodeCount, reference_,
                                       drivePinNodes_, driveGroundNodes_, withDiodes);
    }

    bool isReference(int node) const {
        if (node < 0 || node == reference_) return true;
        if (!split_) return false;
        return islandReference_[static_cast<std::size_t>(islandOf(node))] == node;
    }

    // A drive that is not a number reaches every node joined to its pin or ground by
    // conducting parts without passing through a reference, which stays at 0.
    void spreadNotANumber(std::vector<double>& solution) {
        NodeSets sets(static_cast<std::size_t>(nodes_.nodeCount) + 1);
        auto joinUnlessReference = [&](int a, int b) {
            if (!isReference(a) && !isReference(b)) sets.join(a, b);
        };
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            const Element& element = elements_[i];
            if (conducts(element, states_[i].on, true)) {
                joinUnlessReference(element.nodeA, element.nodeB);
            }
        }
        for (std::size_t j = 0; j < drives_.size(); ++j) {
            joinUnlessReference(drivePinNodes_[j].value_or(-1), driveGroundNodes_[j].value_or(-1));
        }
        std::vector<bool> reached(static_cast<std::size_t>(nodes_.nodeCount) + 1, false);
        for (std::size_t j = 0; j < drives_.size(); ++j) {
            if (std::isfinite(drives_[j].volts)) continue;
            for (const auto& node : {drivePinNodes_[j], driveGroundNodes_[j]}) {
                if (node && !isReference(*node)) reached[sets.root(*node)] = true;
            }
        }
        auto isReached = [&](int node) { return node >= 0 && reached[sets.root(node)]; };
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t k = 0; k < ordered_.size(); ++k) {
            if (isReached(ordered_[k])) {
                nodeVolts_[ordered_[k]] = nan;
                solution[k] = nan;
            }
        }
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            const int row = states_[i].sourceRow;
            if (row != NO_UNKNOWN &&
                (isReached(elements_[i].nodeA) || isReached(elements_[i].nodeB))) {
                solution[static_cast<std::size_t>(row)] = nan;
            }
        }
        for (std::size_t j = 0; j < drives_.size(); ++j) {
            if (driveRows_[j] == NO_UNKNOWN) continue;
            if (!std::isfinite(drives_[j].volts) || isReached(drivePinNodes_[j].value_or(-1)) ||
                isReached(driveGroundNodes_[j].value_or(-1))) {
                solution[static_cast<std::size_t>(driveRows_[j])] = nan;
            }
        }
    }

    bool sameSolvedIsland(int a, int b) const {
        const int island = islandOf(a);
        return island == islandOf(b) && islandSolved_[static_cast<std::size_t>(island)];
    }

    // Where the nodes that nothing holds would sit if every off diode that can conduct leaked
    // equally: each island keeps its own solution and moves as a whole by an offset that
    // leaves no net leak current into it. The reference's island stays put; a group of
    // islands that no leak joins to it is pinned at its first island.
    void computeLeakOffsets() {
        leakValid_ = true;
        const std::size_t count = islandReference_.size();
        leakOffset_.assign(count, 0.0);
        NodeSets joined(count);
        std::vector<std::pair<int, int>> leaks;  // pairs of nodes
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            const Element& element = elements_[i];
            if (element.kind != ElementKind::Diode || states_[i].on || element.open ||
                !element.canConduct) {
                continue;
            }
            const int a = islandOf(element.nodeA), b = islandOf(element.nodeB);
            if (a == b) continue;
            leaks.emplace_back(at(element.nodeA), at(element.nodeB));
            joined.join(a, b);
        }
        std::vector<double> injected(count, 0.0);
        for (const auto& element : elements_) {
            if (element.kind != ElementKind::CurrentSource || element.open) continue;
            const int a = islandOf(element.nodeA), b = islandOf(element.nodeB);
            if (a == b) continue;
            injected[static_cast<std::size_t>(b)] += element.value;
            injected[static_cast<std::size_t>(a)] -= element.value;
        }
        std::vector<int> unknown(count, NO_UNKNOWN);
        std::vector<bool> pinned(count, false);
        pinned[static_cast<std::size_t>(joined.root(0))] = true;
        unknown[0] = NO_UNKNOWN;
        int unknowns = 0;
        for (std::size_t g = 1; g < count; ++g) {
            const auto root = static_cast<std::size_t>(joined.root(static_cast<int>(g)));
            if (!pinned[root]) {
                pinned[root] = true;  // the first island of a group stays at its solution
                continue;
            }
            unknown[g] = unknowns++;
        }
        if (unknowns == 0) return;
        auto fill = [&](auto& system) {
            system.reset(static_cast<std::size_t>(unknowns));
            for (const auto& [i, j] : leaks) {
                const int a = unknown[static_cast<std::size_t>(islandOf(i))];
                const int b = unknown[static_cast<std::size_t>(islandOf(j))];
                stampConductance(system, a, b, 1.0);
                stampRightSide(system, a, leakBase(j) - leakBase(i));
                stampRightSide(system, b, leakBase(i) - leakBase(j));
            }
            for (std::size_t g = 0; g < count; ++g) {
                stampRightSide(system, unknown[g], injected[g] / LEAK_SIEMENS);
            }
        };
        std::vector<double> offsets;
        bool solved = false;
        if (unknowns <= DENSE_UNKNOWNS_LIMIT) {
            DenseSystem system;
            fill(system);
            solved = system.solve(offsets);
        } else {
            SparseSystem system;
            fill(system);
            solved = system.solve(offsets) == SparseSystem::Outcome::Solved;
        }
        if (!solved) return;
        for (std::size_t g = 0; g < count; ++g) {
            if (unknown[g] != NO_UNKNOWN)
                leakOffset_[g] = offsets[static_cast<std::size_t>(unknown[g])];
        }
    }

    // A node's voltage within its island, 0 in an island that is not solved.
    double leakBase(int node) const {
        if (node >= nodes_.nodeCount) return 0.0;
        return islandSolved_[static_cast<std::size_t>(islandOf(node))] ? nodeVolts_[node] : 0.0;
    }
    double leakVolts(int node) const {
        const int n = at(node);
        return leakBase(n) + leakOffset_[static_cast<std::size_t>(islandOf(n))];
    }

    void describeIslands(SolveResult& result) const {
        for (int n : *systemNodes_) {
            const auto island = static_cast<std::size_t>(islandOf(n));
            if (!islandSolved_[island]) {
                result.unpoweredNodeIds.insert(nodeName(n));
            } else if (island != 0) {
                const int reference = islandReference_[island];
                result.nodeVoltages.emplace(nodeName(reference), 0.0);
                result.nodeReferences.emplace(nodeName(n), nodeName(reference));
            }
        }
    }

    // A node number for the sets; the reference's stand-in when there is none.
    int at(int node) const { return node < 0 ? nodes_.nodeCount : node; }
    int at(std::optional<int> node) const { return node ? *node : nodes_.nodeCount; }
    int islandOf(int node) const { return islandOfNode_[static_cast<std::size_t>(at(node))]; }

    template <class System>
    static void stampElement(System& system, const Element& element, const ElementState& state) {
        if (!element.electrical || element.open) return;
        switch (element.kind) {
            case ElementKind::Resistor:
                stampResistor(system, state.a, state.b, element.value);
                break;
            case ElementKind::VoltageSource:
                stampVoltageSource(system, state.a, state.b, state.sourceRow, element.value);
                break;
            case ElementKind::Switch:
                if (state.sourceRow != NO_UNKNOWN)
                    stampClosedSwitch(system, state.a, state.b, state.sourceRow);
                break;
            case ElementKind::Diode:
                if (state.on) {
                    stampDiodeOn(system, state.a, state.b, element.forwardVolts,
                                 element.seriesOhms);
                }
                break;
            case ElementKind::CurrentSource:
                stampCurrentSource(system, state.a, state.b, element.value);
                break;
            case ElementKind::None:
                break;
        }
    }

    int unknownOf(int node) const { return node < 0 ? NO_UNKNOWN : unknownOfNode_[node]; }
    int unknownOf(std::optional<int> node) const { return node ? unknownOf(*node) : NO_UNKNOWN; }
    // A node outside the system has no voltage and counts as 0.
    double volts(int node) const { return node < 0 ? 0.0 : nodeVolts_[node]; }

    const std::vector<Component>& components_;
    const NodeAssignment& nodes_;
    const WiredParts& wired_;
    const std::vector<PinDrive>& drives_;
    const std::vector<Element>& elements_;
    std::vector<ElementState> states_;  // one per element
    // The nodes of the system, in number order: the wired ones, or with drives' nodes added
    // those of ownSystemNodes_.
    const std::vector<int>* systemNodes_;
    std::vector<bool> addedNodes_;
    std::vector<int> ownSystemNodes_;
    const std::vector<int>& groundNodes_;
    NodeChoices drivePinNodes_, driveGroundNodes_;
    std::optional<int> reference_;
    std::vector<int> ordered_;  // node numbers of the node unknowns, in unknown order
    std::vector<int> unknownOfNode_;
    std::vector<int> driveRows_;
    int size_ = 0;
    bool heldWithoutDiodes_ = false;
    std::vector<double> nodeVolts_;
    // Islands, when the present states leave more than one.
    bool split_ = false;
    std::vector<int> islandOfNode_;     // by node number, with the reference's stand-in last
    std::vector<int> islandReference_;  // node number, or -1 for the stand-in alone
    std::vector<bool> islandSolved_;
    bool leakValid_ = false;
    std::vector<double> leakOffset_;
};

enum class LinearOutcome { Solved, Singular, TooLarge, TooDense, Inaccurate };

const std::string& messageOf(LinearOutcome outcome) {
    switch (outcome) {
        case LinearOutcome::TooLarge:
            return CIRCUIT_TOO_LARGE_ERROR;
        case LinearOutcome::TooDense:
            return TOO_DENSE_ERROR;
        case LinearOutcome::Inaccurate:
            return INACCURATE_SOLVE_ERROR;
        case LinearOutcome::Solved:
        case LinearOutcome::Singular:
            break;
    }
    return SINGULAR_MATRIX_ERROR;
}

LinearOutcome solveLinear(DenseSystem& system, std::vector<double>& x) {
    return system.solve(x) ? LinearOutcome::Solved : LinearOutcome::Singular;
}

LinearOutcome solveLinear(SparseSystem& system, std::vector<double>& x) {
    switch (system.solve(x)) {
        case SparseSystem::Outcome::Solved:
            return LinearOutcome::Solved;
        case SparseSystem::Outcome::Singular:
            return LinearOutcome::Singular;
        case SparseSystem::Outcome::TooLarge:
            return LinearOutcome::TooLarge;
        case SparseSystem::Outcome::TooDense:
            return LinearOutcome::TooDense;
    }
    return LinearOutcome::Singular;
}

// A sum kept as an unevaluated pair of doubles: about 106 bits, enough that a residual of a
// matrix with a 1e6 S switch beside nanosiemens parts is not lost in rounding.
struct WideSum {
    double high = 0;
    double low = 0;

    void add(double value) {
        const double sum = high + value;
        const double back = sum - high;
        low += (high - (sum - back)) + (value - back);
        high = sum;
    }
    // Adds a * b exactly: the product's rounding error comes from a fused multiply-add.
    void addProduct(double a, double b) {
        const double product = a * b;
        add(product);
        low += std::fma(a, b, -product);
    }
    double value() const { return high + low; }
};

// b - A x, summed wide from the stamps themselves. A clone for processors with a fused
// multiply-add keeps std::fma inline rather than a library call per entry; both are exact.
[[gnu::target_clones("fma", "default")]] void residual(const StampLog& log,
                                                       const std::vector<double>& x,
                                                       std::vector<double>& r,
                                                       std::vector<WideSum>& sums) {
    sums.resize(log.rhs.size());
    for (std::size_t k = 0; k < log.rhs.size(); ++k) sums[k] = WideSum{log.rhs[k], 0.0};
    for (const auto& e : log.entries) {
        sums[static_cast<std::size_t>(e.row)].addProduct(-e.value,
                                                         x[static_cast<std::size_t>(e.column)]);
    }
    r.resize(sums.size());
    for (std::size_t k = 0; k < sums.size(); ++k) r[k] = sums[k].value();
}

// Whether a correction d to x is within SOLVE_ACCURACY of the circuit's scale: voltages
// against the largest voltage, currents against the largest current, where no current is
// taken as smaller than the largest voltage drives through the largest resistance (a
// circuit in which nothing flows has no current scale of its own).
bool closeEnough(const std::vector<double>& d, const std::vector<double>& x, int nodeUnknowns,
                 const StampLog& log, double smallestSiemens) {
    double voltScale = 0, ampScale = 0, voltError = 0, ampError = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (!std::isfinite(x[k]) || !std::isfinite(d[k])) return false;
        if (static_cast<int>(k) < nodeUnknowns) {
            voltScale = std::max(voltScale, std::fabs(x[k]));
            voltError = std::max(voltError, std::fabs(d[k]));
            // A node row's right-hand side is current driven into it.
            ampScale = std::max(ampScale, std::fabs(log.rhs[k]));
        } else {
            ampScale = std::max(ampScale, std::fabs(x[k]));
            ampError = std::max(ampError, std::fabs(d[k]));
            // A source row's right-hand side is its voltage.
            voltScale = std::max(voltScale, std::fabs(log.rhs[k]));
        }
    }
    if (std::isfinite(smallestSiemens)) ampScale = std::max(ampScale, voltScale * smallestSiemens);
    return voltError <= SOLVE_ACCURACY * voltScale && ampError <= SOLVE_ACCURACY * ampScale;
}

// Checks a solution x of the system that `log` recorded: the residual, summed wide, gives its
// error; a solution off by more than SOLVE_ACCURACY of the circuit's scale is refined, and
// reported as inaccurate when refinement cannot bring it there. An accurate solution is kept
// as it is. Returns whether x was refined.
//
// d and sums are scratch, kept by the caller.
template <class System>
LinearOutcome checkSolution(System& system, const StampLog& log, int nodeUnknowns,
                            std::vector<double>& x, std::vector<double>& d,
                            std::vector<WideSum>& sums, bool& refined) {
    refined = false;
    if (x.empty()) return LinearOutcome::Solved;
    // The smallest conductance stamped on a node's diagonal, once for all the steps.
    double smallestSiemens = std::numeric_limits<double>::infinity();
    for (const auto& e : log.entries) {
        if (e.row == e.column && e.row < nodeUnknowns && e.value > 0) {
            smallestSiemens = std::min(smallestSiemens, e.value);
        }
    }
    for (int step = 0;; ++step) {
        residual(log, x, d, sums);
        system.solveAgain(d);
        if (closeEnough(d, x, nodeUnknowns, log, smallestSiemens)) return LinearOutcome::Solved;
        if (step == MAX_REFINEMENTS) return LinearOutcome::Inaccurate;
        for (std::size_t k = 0; k < x.size(); ++k) x[k] += d[k];
        refined = true;
    }
}

// The stamps of the system just solved, as they were made. A sparse system keeps them; a
// dense one keeps only their sums, so they are made again: cheaper than recording the
// stamps of every pass when only the pass whose diode states hold is checked.
StampLog stampsOf(const CircuitSystem& circuitSystem, const DenseSystem& system,
                  std::vector<MatrixEntry>& stamps) {
    StampRecorder recorder{stamps};
    circuitSystem.assemble(recorder);
    return {stamps, system.rhsValues()};
}
StampLog stampsOf(const CircuitSystem&, const SparseSystem& system, std::vector<MatrixEntry>&) {
    return {system.entries(), system.rhsValues()};
}

// Vectors of one call of the iteration, each set afresh before it is read.
struct Scratch {
    std::vector<double> x, solution, correction;
    std::vector<WideSum> sums;
    std::vector<MatrixEntry> stamps;
};

// The diode iteration on one kind of linear system. A solve in which some diode changes state
// only leads to the next states; the solve whose states hold is checked, and its states are
// judged again if refinement moved it.
template <class System>
SolveResult iterate(CircuitSystem& circuitSystem, System& system, const IdSet& broken,
                    Scratch& scratch) {
    std::vector<double>& x = scratch.x;
    std::vector<double>& solution = scratch.solution;
    std::vector<double>& correction = scratch.correction;
    std::vector<WideSum>& sums = scratch.sums;
    std::vector<MatrixEntry>& stamps = scratch.stamps;
    if constexpr (std::is_same_v<System, DenseSystem>) stamps.reserve(circuitSystem.stampBound());
    for (int pass = 0; pass < MAX_LINEAR_SOLVES; ++pass) {
        circuitSystem.layOut();
        circuitSystem.assemble(system);
        const LinearOutcome solved = solveLinear(system, x);
        if (solved != LinearOutcome::Solved) return failure(broken, messageOf(solved));
        circuitSystem.takeSolution(x, solution);
        if (circuitSystem.updateDiodes()) continue;
        const StampLog log = stampsOf(circuitSystem, system, stamps);
        bool refined = false;
        const LinearOutcome checked =
            checkSolution(system, log, circuitSystem.nodeUnknowns(), x, correction, sums, refined);
        if (checked != LinearOutcome::Solved) return failure(broken, messageOf(checked));
        if (refined) {
            circuitSystem.takeSolution(x, solution);
            if (circuitSystem.updateDiodes()) continue;
        }
        if (circuitSystem.currentHasNoPath()) return failure(broken, SINGULAR_MATRIX_ERROR);
        return circuitSystem.result(broken, solution);
    }
    return failure(broken, DIODE_OSCILLATION_ERROR);
}

// Storage that the dense solves of one thread share: a small circuit's solve then allocates
// little beyond its result. Only storage is kept; every value in it is set afresh.
struct DenseStorage {
    DenseSystem system;
    Scratch scratch;
    bool inUse = false;
};

SolveResult iterateDense(CircuitSystem& circuitSystem, const IdSet& broken) {
    thread_local DenseStorage kept;
    if (kept.inUse) {
        DenseSystem system;
        Scratch scratch;
        return iterate(circuitSystem, system, broken, scratch);
    }
    struct Hold {
        bool& inUse;
        explicit Hold(bool& flag) : inUse(flag) { inUse = true; }
        ~Hold() { inUse = false; }
    } hold(kept.inUse);
    return iterate(circuitSystem, kept.system, broken, kept.scratch);
}

SolveResult iterateSparse(CircuitSystem& circuitSystem, const IdSet& broken,
                          SparsePatterns* patterns) {
    SparseSystem system(patterns);
    Scratch scratch;
    return iterate(circuitSystem, system, broken, scratch);
}

// The solve proper, on wiring compiled from the circuit's own lists.
SolveResult solveWith(const std::vector<Component>& components, const CompiledWiring& wiring,
                      const SolveOptions& options, LinearMethod method) {
    const IdSet& broken = wiring.brokenIds;
    if (exceedsUnknownLimit(components, wiring.nodes, options.pinDrives)) {
        return oversizedResult(broken);
    }
    CircuitSystem circuitSystem(components, wiring, options.pinDrives);
    const int size = circuitSystem.size();
    const bool dense = method == LinearMethod::Dense ||
                       (method == LinearMethod::Automatic && size <= DENSE_UNKNOWNS_LIMIT);
    try {
        SparsePatterns* patterns = wiring.patterns.get();
        SolveResult result = dense ? iterateDense(circuitSystem, broken)
                                   : iterateSparse(circuitSystem, broken, patterns);
        if (result.converged || size > DENSE_UNKNOWNS_LIMIT) return result;
        // A pivot near the floor, or a refinement at the edge of the accuracy, depends on the
        // order of elimination: a small system that fails one way is solved the other way
        // too, so that the outcome is one whichever way it is solved. Every answer is checked
        // alike; when both fail, dense elimination's reason is given.
        CircuitSystem again(components, wiring, options.pinDrives);
        SolveResult other =
            dense ? iterateSparse(again, broken, patterns) : iterateDense(again, broken);
        return other.converged || !dense ? other : result;
    } catch (const std::bad_alloc&) {
        // Fill-in beyond what the factor limit foresaw, on a machine short of memory.
        return oversizedResult(broken);
    }
}

// Component indices sorted by id, parts that share an id in list order. The ids' first eight
// bytes are compared as one number, so that most comparisons read no string: large circuits
// have many parts, and their ids are long and alike only by chance.
std::vector<std::size_t> partsInIdOrder(const std::vector<Component>& components) {
    struct Key {
        std::uint64_t prefix;
        std::size_t index;
    };
    std::vector<Key> keys(components.size());
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string& id = components[i].id;
        std::uint64_t prefix = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const auto byte = k < id.size() ? static_cast<unsigned char>(id[k]) : 0u;
            prefix = prefix << 8 | byte;
        }
        keys[i] = Key{prefix, i};
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int order = components[a.index].id.compare(components[b.index].id);
        return order != 0 ? order < 0 : a.index < b.index;
    });
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
    return order;
}

}  // namespace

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

namespace {

// keep: for many solves, with what speeds up each at some memory.
CompiledWiring compile(const Circuit& circuit, bool keepPatterns) {
    const ComponentList& list = circuit.components ? circuit.components : emptyComponentList();
    const std::vector<Component>& components = *list;
    CompiledWiring wiring;
    wiring.nodes = assignNodes(components, circuit.wires ? *circuit.wires : *emptyWireList());
    // Broken parts are judged from the lists, so afresh whenever they change, and reported
    // whatever the outcome of a solve.
    wiring.brokenMarks = markBrokenParts(components, wiring.nodes);
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (wiring.brokenMarks[i]) wiring.brokenIds.insert(components[i].id);
    }
    // In id order, the order of the result's maps, so that a result is filled front to back.
    wiring.parts =
        wireParts(list, wiring.nodes, wiring.brokenMarks, partsInIdOrder(components), keepPatterns);
    // One pattern for each linear solve a call may make, and for the other method's.
    if (keepPatterns) wiring.patterns = std::make_shared<SparsePatterns>(2 * MAX_LINEAR_SOLVES);
    return wiring;
}

}  // namespace

CompiledWiring compileWiring(const Circuit& circuit) {
    return compile(circuit, true);
}

SolveResult solveCircuit(const Circuit& circuit, const SolveOptions& options) {
    return solveCircuitWith(circuit, options, LinearMethod::Automatic);
}

SolveResult solveCompiled(const Circuit& circuit, const CompiledWiring& wiring,
                          const SolveOptions& options) {
    if (!circuit.components || circuit.components->empty()) return EMPTY_SOLVE_RESULT;
    if (!wiring.parts || wiring.parts->list != circuit.components) {
        return solveCircuit(circuit, options);
    }
    return solveWith(*circuit.components, wiring, options, LinearMethod::Automatic);
}

SolveResult solveCircuitWith(const Circuit& circuit, const SolveOptions& options,
                             LinearMethod method) {
    if (!circuit.components || circuit.components->empty()) return EMPTY_SOLVE_RESULT;
    return solveWith(*circuit.components, compile(circuit, false), options, method);
}

}  // namespace voltaro

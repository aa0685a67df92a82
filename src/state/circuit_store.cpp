/*
 * Keeps the edited circuit, its selection, undo lists, settings and simulation outputs in one
 * state value that is replaced, not changed in place. An edit copies the current state, puts new
 * part or wire lists into the copy and hands it to commitEdit, which records the old lists for
 * undo when asked and then publishes the copy. Inside a transaction, moves and property changes
 * share one undo entry. Selections are filtered against the lists of the new state, so those lists
 * have to be set first. A simulation tick publishes once per circuit, so the state is read again
 * for each.
 */
#include "state/circuit_store.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"
#include "state/ids.h"

namespace voltaro {

namespace {

// The index of the part with that id, or none.
std::optional<size_t> findComponent(const ComponentList& components, std::string_view id) {
    // The first match wins, and the index holds only for the list that was searched.
    for (size_t i = 0; i < components->size(); ++i) {
        if ((*components)[i].id == id) return i;
    }
    return std::nullopt;
}

ComponentList withReplaced(const ComponentList& components, size_t index, Component part) {
    // The whole vector is copied because undo entries and earlier states may share the old list
    // and must keep seeing the old part.
    std::vector<Component> next = *components;
    next[index] = std::move(part);
    return makeComponentList(std::move(next));
}

// A selection's ids as sets, for the actions that ask about every part.
class IdLookup {
  public:
    // The sets hold views of the selection's strings, so the selection must outlive the lookup.
    // Callers pass the state's own selection and finish asking before they publish a new state.
    explicit IdLookup(const Selection& selection)
        : parts_(selection.componentIds.begin(), selection.componentIds.end()),
          wires_(selection.wireIds.begin(), selection.wireIds.end()) {}
    bool holdsComponent(std::string_view id) const { return parts_.count(id) > 0; }
    bool holdsWire(std::string_view id) const { return wires_.count(id) > 0; }

  private:
    std::unordered_set<std::string_view> parts_;
    std::unordered_set<std::string_view> wires_;
};

bool holdsWire(const WireList& wires, std::string_view id) {
    return std::any_of(wires->begin(), wires->end(), [&](const Wire& w) { return w.id == id; });
}

}  // namespace

bool Selection::holdsComponent(std::string_view id) const {
    return std::find(componentIds.begin(), componentIds.end(), id) != componentIds.end();
}

bool Selection::holdsWire(std::string_view id) const {
    return std::find(wireIds.begin(), wireIds.end(), id) != wireIds.end();
}

Selection Selection::ofComponent(const std::optional<std::string>& id) {
    Selection selection;
    // No id gives an empty selection, which is how selectComponent clears it.
    if (id) selection.componentIds.push_back(*id);
    return selection;
}

namespace {

// Moves to `kept` each of `ids` that names one of `items`, once. A few ids are looked for by a
// scan and many in a set of every item, so neither a small selection in a large circuit nor a
// selection of everything costs more than one pass over the items.
template <typename T>
void keepPresent(const std::vector<T>& items, std::vector<std::string>& ids,
                 std::vector<std::string>& kept) {
    if (ids.empty()) return;
    constexpr std::size_t FEW = 8;
    std::unordered_set<std::string_view> present, taken;
    // Eight ids are still looked for by scanning; from nine on, the set is built once and asked
    // for each id.
    if (ids.size() > FEW) {
        for (const T& item : items) present.insert(item.id);
    }
    for (std::string& id : ids) {
        // The item's own id is the one kept in `taken`: `id` is moved from.
        std::optional<std::string_view> found;
        if (ids.size() > FEW) {
            if (auto at = present.find(id); at != present.end()) found = *at;
        } else {
            auto at = std::find_if(items.begin(), items.end(),
                                   [&](const T& item) { return item.id == id; });
            if (at != items.end()) found = at->id;
        }
        // The insert fails for an id already taken, so ids a, b, a with both items present keep a,
        // b in that order.
        if (found && taken.insert(*found).second) kept.push_back(std::move(id));
    }
}

}  // namespace

// The selection without what the state's lists no longer hold (or twice), and selectedId
// following it.
void installSelection(CircuitState& state, Selection selection) {
    Selection kept;
    keepPresent(*state.components, selection.componentIds, kept.componentIds);
    keepPresent(*state.wires, selection.wireIds, kept.wireIds);
    state.selectedId.reset();
    // Only a lone part sets selectedId. One wire, two parts, or a part together with a wire leave
    // it empty.
    if (kept.componentIds.size() == 1 && kept.wireIds.empty())
        state.selectedId = kept.componentIds[0];
    state.selection = std::move(kept);
}

namespace {

void keepSelectionIfPresent(CircuitState& state) {
    // The selection is passed as a copy, so its ids can be moved from while the state's own
    // selection is being rebuilt.
    installSelection(state, state.selection);
}

// The state with the switch-like part `id` set to `closed`, or flipped when that is none;
// none when there is no such part or its state would stay.
std::optional<CircuitState> withClosed(const CircuitState& current, std::string_view id,
                                       std::optional<bool> closed) {
    auto index = findComponent(current.components, id);
    if (!index) return std::nullopt;
    Component part = (*current.components)[*index];
    if (!isClosedBased(part.type)) return std::nullopt;
    // Properties that are not an object are swapped for an empty one, so that the lookup and the
    // assignment by key below can work.
    if (!part.properties.is_object()) part.properties = PropertyRecord::object();
    auto existing = part.properties.find("closed");
    // A missing or non-boolean "closed" counts as open: the first toggle stores true, and asking
    // for false changes nothing.
    const bool was =
        existing != part.properties.end() && existing->is_boolean() && existing->get<bool>();
    const bool now = closed.value_or(!was);
    if (now == was) return std::nullopt;
    part.properties["closed"] = now;
    CircuitState next = current;
    next.components = withReplaced(current.components, *index, std::move(part));
    return next;
}

// Moves and property changes inside a transaction share the entry its first change records.
bool recordsTransactional(bool inTransaction, bool& entryPending) {
    // Call this only once a change is certain, because a true answer inside a transaction uses up
    // the pending entry. Three moves in one drag get true, false, false; outside a transaction
    // each gets true.
    if (!inTransaction) return true;
    if (!entryPending) return false;
    entryPending = false;
    return true;
}

}  // namespace

CircuitStore::CircuitStore(KeyValueStore& kv, const Clock& clock, Scheduler& scheduler)
    : storage_(kv, clock), clock_(clock), scheduler_(scheduler) {
    // The callback captures this, so the subscription must not outlive the store; the destructor
    // ends it.
    unsubscribeAutosave_ = store_.subscribe(
        [this](const CircuitState& now, const CircuitState& before) { onChange(now, before); });
}

CircuitStore::~CircuitStore() {
    unsubscribeAutosave_();
    if (autosaveTimer_) scheduler_.cancel(autosaveTimer_);
}

// ---- Undo ----

void CircuitStore::pushHistory(CircuitState& next) const {
    // Reads the state that is about to be replaced, so it has to run before the new one is
    // published. Whatever undo lists next already carried are overwritten.
    const CircuitState& current = state();
    next.past = current.past;
    next.past.push_back(Circuit{current.components, current.wires});
    // The oldest entries are at the front. Cutting by the whole excess, not by one, also brings a
    // list that was already too long down to the limit.
    if (next.past.size() > MAX_UNDO_ENTRIES) {
        next.past.erase(next.past.begin(),
                        next.past.begin() + static_cast<long>(next.past.size() - MAX_UNDO_ENTRIES));
    }
    // The redo entries led on from the state before this edit and no longer fit after it.
    next.future.clear();
}

void CircuitStore::commitEdit(CircuitState next, bool recordUndo) {
    // Without recordUndo the new state is published with the undo and redo lists it was copied
    // with, so a held switch or a later move of a drag leaves redo as it is.
    if (recordUndo) {
        pushHistory(next);
        // Whatever the transaction held so far is now one step with this edit.
        transactionEntryPending_ = false;
    }
    replace(std::move(next));
}

void CircuitStore::beginTransaction() {
    // Transactions do not nest: a second begin is ignored, and the first end closes the whole
    // transaction.
    if (inTransaction_) return;
    inTransaction_ = true;
    transactionEntryPending_ = true;
}

void CircuitStore::endTransaction() {
    // A transaction in which nothing changed leaves no undo entry, since only its first change
    // would have recorded one.
    inTransaction_ = false;
    transactionEntryPending_ = false;
}

void CircuitStore::undo() {
    const CircuitState& current = state();
    if (current.past.empty()) return;
    CircuitState next = current;
    // The entry is copied out before pop_back destroys it.
    Circuit entry = next.past.back();
    next.past.pop_back();
    // The front of future is the next step to redo. With edits A, B, C and C showing, past is [A,
    // B]; one undo gives past [A] and future [C], a second gives past [] and future [B, C].
    next.future.insert(next.future.begin(), Circuit{current.components, current.wires});
    next.components = entry.components;
    next.wires = entry.wires;
    // Runs after the lists are restored, because it filters against them. Parts this undo takes
    // away leave the selection; parts it brings back are not selected again.
    keepSelectionIfPresent(next);
    // A move after this, in a drag still open, is a new step.
    transactionEntryPending_ = inTransaction_;
    replace(std::move(next));
}

void CircuitStore::redo() {
    const CircuitState& current = state();
    if (current.future.empty()) return;
    CircuitState next = current;
    Circuit entry = next.future.front();
    next.future.erase(next.future.begin());
    // No cut to MAX_UNDO_ENTRIES is needed for the step itself: undo moves one entry from past to
    // future and redo moves one back, so their total stays the same.
    next.past.push_back(Circuit{current.components, current.wires});
    next.components = entry.components;
    next.wires = entry.wires;
    keepSelectionIfPresent(next);
    // A move after this, in a drag still open, is a new step.
    transactionEntryPending_ = inTransaction_;
    replace(std::move(next));
}

// ---- Editing ----

std::string CircuitStore::addComponent(std::string type, double x, double y) {
    const std::string id = newId();
    CircuitState next = state();
    std::vector<Component> parts = *next.components;
    parts.push_back(createComponent(id, type, snapToGrid(x), snapToGrid(y)));
    next.components = makeComponentList(std::move(parts));
    // The part must already be in the list here, or its id would be dropped from the selection as
    // unknown.
    installSelection(next, Selection::ofComponent(id));
    commitEdit(std::move(next), true);
    return id;
}

void CircuitStore::importCircuit(const std::vector<Component>& components,
                                 const std::vector<Wire>& wires) {
    // Parts and wires are appended with the ids and positions they come with, so the ids must not
    // clash with those in the circuit. pasteCircuit is the one that gives out new ids.
    if (components.empty() && wires.empty()) return;
    CircuitState next = state();
    if (!components.empty()) {
        std::vector<Component> parts = *next.components;
        parts.insert(parts.end(), components.begin(), components.end());
        next.components = makeComponentList(std::move(parts));
    }
    if (!wires.empty()) {
        std::vector<Wire> links = *next.wires;
        links.insert(links.end(), wires.begin(), wires.end());
        next.wires = makeWireList(std::move(links));
    }
    installSelection(next, {});
    commitEdit(std::move(next), true);
}

void CircuitStore::moveComponent(std::string id, double x, double y) {
    const CircuitState& current = state();
    auto index = findComponent(current.components, id);
    if (!index) return;
    const Component& old = (*current.components)[*index];
    const double snappedX = snapToGrid(x);
    const double snappedY = snapToGrid(y);
    // Compares snapped positions, so a drag that stays at the same grid point returns here and
    // neither publishes a state nor uses up the transaction's pending undo entry.
    if (old.x == snappedX && old.y == snappedY) return;
    Component moved = old;
    moved.x = snappedX;
    moved.y = snappedY;
    CircuitState next = current;
    // Terminals are computed again from the new position; without this they would stay where the
    // part was.
    next.components = withReplaced(current.components, *index, withRecomputedTerminals(moved));
    commitEdit(std::move(next), recordsTransactional(inTransaction_, transactionEntryPending_));
}

void CircuitStore::rotateComponent(std::string id) {
    const CircuitState& current = state();
    auto index = findComponent(current.components, id);
    if (!index) return;
    Component rotated = (*current.components)[*index];
    // The remainder of a negative number is negative in C++, hence the second step: 270 becomes
    // 360 and then 0, while -180 becomes -90 and then 270.
    rotated.rotation = (((rotated.rotation + 90) % 360) + 360) % 360;
    CircuitState next = current;
    next.components = withReplaced(current.components, *index, withRecomputedTerminals(rotated));
    commitEdit(std::move(next), true);
}

void CircuitStore::deleteComponent(std::string id) {
    const CircuitState& current = state();
    auto index = findComponent(current.components, id);
    if (!index) return;
    const Component& doomed = (*current.components)[*index];
    // Looks into the part still held by the current state, so it may be used only until the new
    // state is published.
    auto attached = [&](const std::string& terminalId) {
        return std::any_of(doomed.terminals.begin(), doomed.terminals.end(),
                           [&](const Terminal& t) { return t.id == terminalId; });
    };
    CircuitState next = current;
    std::vector<Component> parts = *current.components;
    parts.erase(parts.begin() + static_cast<long>(*index));
    std::vector<Wire> links;
    // A wire goes when either of its ends is on the deleted part, so none is left pointing at a
    // terminal that is gone.
    for (const Wire& wire : *current.wires) {
        if (!attached(wire.fromTerminal) && !attached(wire.toTerminal)) links.push_back(wire);
    }
    // Untouched wires keep their list, so "did the wires change" stays exact.
    if (links.size() != current.wires->size()) next.wires = makeWireList(std::move(links));
    next.components = makeComponentList(std::move(parts));
    keepSelectionIfPresent(next);
    commitEdit(std::move(next), true);
}

void CircuitStore::selectComponent(const std::optional<std::string>& id) {
    // The selected id need not name a part (the store does not check it), as before.
    const Selection wanted = Selection::ofComponent(id);
    if (state().selectedId == id && state().selection == wanted) return;
    CircuitState next = state();
    // Set directly, because installSelection would drop an id that names no part.
    next.selection = wanted;
    next.selectedId = id;
    replace(std::move(next));
}

void CircuitStore::setSelection(Selection selection) {
    CircuitState next = state();
    installSelection(next, std::move(selection));
    // Compared after filtering, so asking for ids that do not exist while nothing is selected
    // publishes nothing.
    if (next.selection == state().selection && next.selectedId == state().selectedId) return;
    replace(std::move(next));
}

void CircuitStore::selectWire(std::string id) {
    Selection selection;
    // This goes through setSelection, so unlike in selectComponent an unknown id ends in an empty
    // selection.
    selection.wireIds.push_back(std::move(id));
    setSelection(std::move(selection));
}

void CircuitStore::selectAll() {
    Selection all;
    for (const Component& part : *state().components) all.componentIds.push_back(part.id);
    for (const Wire& wire : *state().wires) all.wireIds.push_back(wire.id);
    setSelection(std::move(all));
}

void CircuitStore::deleteWire(std::string id) {
    const CircuitState& current = state();
    // Checked first so that an unknown id does not leave an undo entry that changes nothing.
    if (!holdsWire(current.wires, id)) return;
    std::vector<Wire> links;
    for (const Wire& wire : *current.wires)
        if (wire.id != id) links.push_back(wire);
    CircuitState next = current;
    next.wires = makeWireList(std::move(links));
    keepSelectionIfPresent(next);
    commitEdit(std::move(next), true);
}

void CircuitStore::deleteSelection() {
    const CircuitState& current = state();
    const IdLookup selection(current.selection);
    if (current.selection.empty()) return;
    // Collected in full before the wires are looked at. With only part A selected, a wire from A
    // to B goes too, although the wire itself is not selected.
    std::set<std::string, std::less<>> doomedTerminals;
    std::vector<Component> parts;
    for (const Component& part : *current.components) {
        if (!selection.holdsComponent(part.id)) {
            parts.push_back(part);
            continue;
        }
        for (const Terminal& t : part.terminals) doomedTerminals.insert(t.id);
    }
    std::vector<Wire> links;
    for (const Wire& wire : *current.wires) {
        if (selection.holdsWire(wire.id) || doomedTerminals.count(wire.fromTerminal) ||
            doomedTerminals.count(wire.toTerminal))
            continue;
        links.push_back(wire);
    }
    CircuitState next = current;
    if (parts.size() != current.components->size())
        next.components = makeComponentList(std::move(parts));
    if (links.size() != current.wires->size()) next.wires = makeWireList(std::move(links));
    // Selected ids may name nothing, as selectComponent allows. Then both lists are still the old
    // ones and no undo entry is made.
    if (next.components == current.components && next.wires == current.wires) return;
    installSelection(next, {});
    commitEdit(std::move(next), true);
}

void CircuitStore::moveSelection(double dx, double dy) {
    const CircuitState& current = state();
    const IdLookup selection(current.selection);
    std::vector<Component> parts = *current.components;
    bool moved = false;
    for (Component& part : parts) {
        if (!selection.holdsComponent(part.id)) continue;
        // The distance counts from the part's present position, which earlier calls have already
        // changed, so a drag passes the step since the last move, not the way from its start. A
        // step too small to reach another grid point is not carried over.
        const double x = snapToGrid(part.x + dx);
        const double y = snapToGrid(part.y + dy);
        if (x == part.x && y == part.y) continue;
        part.x = x;
        part.y = y;
        part = withRecomputedTerminals(part);
        moved = true;
    }
    // Reached without a change, this leaves the pending undo entry for the first step that really
    // moves a part.
    if (!moved) return;
    CircuitState next = current;
    next.components = makeComponentList(std::move(parts));
    commitEdit(std::move(next), recordsTransactional(inTransaction_, transactionEntryPending_));
}

void CircuitStore::rotateSelection(bool clockwise) {
    const CircuitState& current = state();
    if (current.selection.componentIds.empty()) return;
    const IdLookup selection(current.selection);
    std::vector<Component> parts = *current.components;
    for (Component& part : parts) {
        if (!selection.holdsComponent(part.id)) continue;
        // A turn back is written as 270 forward, so 90 becomes 360 and then 0. Each part turns in
        // place: x and y stay, and the group does not turn around a common centre.
        part.rotation = (((part.rotation + (clockwise ? 90 : 270)) % 360) + 360) % 360;
        part = withRecomputedTerminals(part);
    }
    CircuitState next = current;
    next.components = makeComponentList(std::move(parts));
    commitEdit(std::move(next), true);
}

Circuit CircuitStore::selectedFragment() const {
    const CircuitState& current = state();
    const IdLookup selection(current.selection);
    std::vector<Component> parts;
    std::set<std::string, std::less<>> terminals;
    for (const Component& part : *current.components) {
        if (!selection.holdsComponent(part.id)) continue;
        parts.push_back(part);
        for (const Terminal& t : part.terminals) terminals.insert(t.id);
    }
    std::vector<Wire> links;
    for (const Wire& wire : *current.wires) {
        // Wires are chosen by their ends, not by the selected wire ids: one between two selected
        // parts comes along unselected, and a selected one that leads outside stays behind.
        if (terminals.count(wire.fromTerminal) && terminals.count(wire.toTerminal))
            links.push_back(wire);
    }
    return Circuit{makeComponentList(std::move(parts)), makeWireList(std::move(links))};
}

std::vector<std::string> CircuitStore::pasteCircuit(const Circuit& fragment, double dx, double dy) {
    std::vector<std::string> newIds;
    // Wires alone cannot be pasted, since their ends are found through the pasted parts.
    if (fragment.components->empty()) return newIds;
    const CircuitState& current = state();
    std::map<std::string, std::string, std::less<>> terminalIds;
    std::vector<Component> parts = *current.components;
    Selection pasted;
    for (const Component& original : *fragment.components) {
        Component copy = original;
        copy.id = newId();
        copy.x = snapToGrid(original.x + dx);
        copy.y = snapToGrid(original.y + dy);
        for (Terminal& terminal : copy.terminals) {
            const std::string fresh = nextTerminalId();
            // Maps each terminal of the fragment to its copy for the wires below. If an id occurs
            // twice, the first copy keeps the mapping.
            terminalIds.try_emplace(terminal.id, fresh);
            terminal.id = fresh;
            terminal.componentId = copy.id;
            // A nodeId carried over would still be that of the original terminal, so the copy
            // starts without one.
            terminal.nodeId.reset();
        }
        pasted.componentIds.push_back(copy.id);
        newIds.push_back(copy.id);
        parts.push_back(withRecomputedTerminals(copy));
    }
    std::vector<Wire> links = *current.wires;
    const std::size_t oldWires = links.size();
    for (const Wire& wire : *fragment.wires) {
        const auto from = terminalIds.find(wire.fromTerminal);
        const auto to = terminalIds.find(wire.toTerminal);
        // Both ends must be in the fragment. If t1 and t2 were copied as t9 and t10, a wire from
        // t1 to t2 becomes one from t9 to t10.
        if (from == terminalIds.end() || to == terminalIds.end()) continue;
        Wire copy = wire;
        copy.id = newId();
        copy.fromTerminal = from->second;
        copy.toTerminal = to->second;
        pasted.wireIds.push_back(copy.id);
        links.push_back(std::move(copy));
    }
    CircuitState next = current;
    next.components = makeComponentList(std::move(parts));
    if (links.size() != oldWires) next.wires = makeWireList(std::move(links));
    // Comes after both lists are set, so that the new ids are found and the pasted parts and wires
    // end up selected.
    installSelection(next, std::move(pasted));
    commitEdit(std::move(next), true);
    return newIds;
}

void CircuitStore::addWire(std::string fromTerminal, std::string toTerminal) {
    // A wire needs two different terminals, and direction does not matter: once A to B exists,
    // both A to B and B to A are refused without an undo entry.
    if (fromTerminal == toTerminal) return;
    const CircuitState& current = state();
    for (const Wire& wire : *current.wires) {
        if ((wire.fromTerminal == fromTerminal && wire.toTerminal == toTerminal) ||
            (wire.fromTerminal == toTerminal && wire.toTerminal == fromTerminal)) {
            return;
        }
    }
    CircuitState next = current;
    std::vector<Wire> links = *current.wires;
    links.push_back(Wire{newId(), fromTerminal, toTerminal});
    next.wires = makeWireList(std::move(links));
    commitEdit(std::move(next), true);
}

void CircuitStore::toggleClosed(std::string id) {
    if (auto next = withClosed(state(), id, std::nullopt)) commitEdit(std::move(*next), true);
}

void CircuitStore::setHeldClosed(std::string id, bool closed) {
    // Published without an undo entry, otherwise each press and release would add two steps.
    // Repeating the same value publishes nothing.
    if (auto next = withClosed(state(), id, closed)) commitEdit(std::move(*next), false);
}

void CircuitStore::setProperty(std::string id, std::string key, const PropertyRecord& value) {
    const CircuitState& current = state();
    auto index = findComponent(current.components, id);
    if (!index) return;
    Component part = (*current.components)[*index];
    if (!part.properties.is_object()) part.properties = PropertyRecord::object();
    auto existing = part.properties.find(key);
    // An equal value returns before the transaction is asked. Changes to 1, 2 and 3 within one
    // transaction make one undo step, back to the value before 1.
    if (existing != part.properties.end() && *existing == value) return;
    part.properties[key] = value;
    CircuitState next = current;
    next.components = withReplaced(current.components, *index, std::move(part));
    commitEdit(std::move(next), recordsTransactional(inTransaction_, transactionEntryPending_));
}

Circuit CircuitStore::getCircuit() const {
    // The lists are shared, not copied. Later edits build new lists, so the returned circuit keeps
    // showing this moment.
    return Circuit{state().components, state().wires};
}

// ---- Settings ----

void CircuitStore::initSettings() {
    auto stored = storage_.read(SETTINGS_KEY);
    CircuitState next = state();
    // A failed read and a missing entry both reach parseSettings as no text.
    next.settings = parseSettings(stored ? stored.value() : std::nullopt);
    // Copied out first, because next is moved from before the theme is applied.
    const std::string theme = next.settings.theme;
    replace(std::move(next));
    if (themeApplier_) themeApplier_(theme);
}

void CircuitStore::updateSettings(const SettingsPatch& patch) {
    CircuitState next = state();
    next.settings = mergeSettings(next.settings, patch);
    const std::string theme = next.settings.theme;
    // Serialized before the move below, from the merged settings, so the stored text holds all of
    // them and not just the patch.
    const std::string text = serializeSettings(next.settings);
    commit(std::move(next), {StorageEffect::write(SETTINGS_KEY, text)});
    // Applied when the patch names a theme, even the current one; other changes leave the applier
    // alone.
    if (patch.theme && themeApplier_) themeApplier_(theme);
}

// ---- Simulation ----

void CircuitStore::queueSerialInput(const std::string& boardId, std::string text) {
    const CircuitState& current = state();
    // Input belongs to the active circuit; without one the text is dropped.
    if (!current.activeCircuitId) return;
    simulation_.queueSerialInput(*current.activeCircuitId, boardId, std::move(text));
}

void CircuitStore::tickSimulation(double nowMs) {
    const CircuitState& start = state();
    if (!start.activeProjectId || !start.activeCircuitId) return;
    const Project* project = findProject(start.projects, *start.activeProjectId);
    if (!project) return;
    // The list of circuits as the tick began; each publication below replaces the state.
    const std::vector<ProjectCircuit> circuits = project->circuits;

    for (const ProjectCircuit& circuit : circuits) {
        // Read again on each pass, since the replace of the previous pass made the earlier state
        // outdated.
        const CircuitState& current = state();
        if (current.activeCircuitId == circuit.id) {
            // The active circuit runs on the live lists, which hold the latest edits; the others
            // run on the lists saved in the project.
            CircuitTickResult result =
                simulation_.simulateCircuit(circuit.id, current.components, current.wires, nowMs);
            CircuitState next = current;
            // Counted before the result is moved away below. The count goes on growing where the
            // kept lines stop: with 200 lines kept and 5 new ones, the list stays at 200 and the
            // count rises by 5.
            for (const auto& [boardId, lines] : result.esp32Serial)
                next.esp32SerialCount[boardId] += lines.size();
            next.outputs() = publishedAfterTick(current.outputs(), std::move(result));
            replace(std::move(next));
            continue;
        }
        CircuitTickResult result = simulation_.simulateCircuit(
            circuit.id, circuit.circuit.components, circuit.circuit.wires, nowMs);
        // Selection and undo lists stay as they were saved (none, empty, empty without one).
        auto old = current.circuitRuntimes.find(circuit.id);
        // The old entry is shared with the state being replaced, so a copy is changed instead. A
        // missing or null entry starts from an empty one.
        auto entry = old != current.circuitRuntimes.end() && old->second
                         ? std::make_shared<CircuitRuntime>(*old->second)
                         : std::make_shared<CircuitRuntime>();
        entry->outputs() = publishedAfterTick(entry->outputs(), std::move(result));
        CircuitState next = current;
        next.circuitRuntimes.insert_or_assign(circuit.id, std::move(entry));
        replace(std::move(next));
    }
}

}  // namespace voltaro

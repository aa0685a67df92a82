/*
 * Rearranges newly placed parts on a grid so that fewer wires run across parts they do not join.
 * Wires are first resolved to positions in the part list; a greedy search then tries free cells,
 * turns and swaps, and keeps a trial only when it lowers the cost. Cells, coordinates, rotations
 * and terminal positions change together, since the costs are measured from them. Parts already on
 * the canvas act as fixed obstacles. The search ends when no wire crosses a part, a full pass
 * brings no gain, or the trial budget is spent.
 */
#include "ai/photo_layout.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "model/drawing/hit_test.h"
#include "model/parts/terminal_layout.h"

namespace voltaro {

// Slots are numbered row by row: the remainder gives the column and the quotient the row, so slot
// PHOTO_SLOT_COLUMNS is the first cell of the second row.
double photoSlotX(std::size_t slot) {
    return PHOTO_FIRST_SLOT_X + static_cast<double>(slot % PHOTO_SLOT_COLUMNS) * PHOTO_SLOT_PITCH;
}

double photoSlotY(std::size_t slot) {
    return PHOTO_FIRST_SLOT_Y + static_cast<double>(slot / PHOTO_SLOT_COLUMNS) * PHOTO_SLOT_PITCH;
}

namespace {

// Two boxes on top of each other are worse than any number of wires over a part.
constexpr std::size_t OVERLAP_COST = 1000;
// A part looks for cells this many rows above and below its own.
constexpr std::size_t NEARBY_ROWS = 2;

// The comparisons are strict, so boxes that only share an edge do not overlap: with one ending at
// 40 and the next starting at 40, 40 < 40 is false.
bool overlap(const Bounds& a, const Bounds& b) {
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

// Indices stay valid through the whole search because parts change cells but are never reordered,
// added or removed in the list.
struct WireEnds {
    std::size_t fromPart = 0;
    std::size_t fromTerminal = 0;
    std::size_t toPart = 0;
    std::size_t toTerminal = 0;
};

// Wires as positions in a part list; wires with an unknown end are dropped.
std::vector<WireEnds> wireEnds(const std::vector<Component>& parts,
                               const std::vector<Wire>& wires) {
    // The keys are views of the terminal ids inside parts, which must outlive the map. For a
    // repeated id, emplace keeps the first owner.
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> owners;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        for (std::size_t t = 0; t < parts[p].terminals.size(); ++t) {
            owners.emplace(parts[p].terminals[t].id, std::pair{p, t});
        }
    }
    std::vector<WireEnds> ends;
    for (const Wire& wire : wires) {
        auto from = owners.find(wire.fromTerminal);
        auto to = owners.find(wire.toTerminal);
        if (from == owners.end() || to == owners.end()) continue;
        ends.push_back(
            {from->second.first, from->second.second, to->second.first, to->second.second});
    }
    return ends;
}

bool crosses(const WireEnds& wire, const Terminal& from, const Terminal& to, std::size_t part,
             const Bounds& box) {
    // A wire has to reach its own two parts, so those never count as crossed. For others, an empty
    // stretch, such as a mere touch at one point, does not count either.
    if (part == wire.fromPart || part == wire.toPart) return false;
    const auto [first, second] = stretchInsideBox(from.x, from.y, to.x, to.y, box);
    return first < second;
}

// The parts the wire crosses, of all in the list.
std::size_t crossingsOver(const WireEnds& wire, const Terminal& from, const Terminal& to,
                          const std::vector<Component>& parts) {
    std::size_t count = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        count += crosses(wire, from, to, p, componentBounds(parts[p])) ? 1 : 0;
    }
    return count;
}

// Works directly on the caller's parts and slots through references, so each accepted trial is
// already the result. trials_ runs across all passes and is never set back.
class Layout {
  public:
    Layout(std::vector<Component>& parts, std::vector<std::size_t>& slots,
           const std::vector<Wire>& wires, const std::vector<Component>& existing)
        : parts_(parts), slots_(slots), wires_(wireEnds(parts, wires)) {
        // These boxes can be measured once because existing parts do not move; the new parts'
        // boxes are measured afresh for each cost.
        for (const Component& part : existing) existingBoxes_.push_back(componentBounds(part));
        wiresOf_.resize(parts_.size());
        for (std::size_t w = 0; w < wires_.size(); ++w) {
            wiresOf_[wires_[w].fromPart].push_back(w);
            // A wire that starts and ends on the same part is listed once for it.
            if (wires_[w].toPart != wires_[w].fromPart) wiresOf_[wires_[w].toPart].push_back(w);
        }
        lastRow_ = 0;
        for (std::size_t slot : slots_) lastRow_ = std::max(lastRow_, slot / PHOTO_SLOT_COLUMNS);
    }

    void run() {
        // An arrangement without crossings is left exactly as it came, even if boxes overlap.
        if (wires_.empty() || crossingsNow() == 0) return;
        bool improved = true;
        // A trial changes only terms that costOf counts, so each accepted one lowers the total
        // cost by the same amount. The search therefore cannot circle back to an earlier
        // arrangement.
        while (improved && trials_ < MAX_PHOTO_LAYOUT_TRIALS) {
            improved = false;
            for (std::size_t i = 0; i < parts_.size() && trials_ < MAX_PHOTO_LAYOUT_TRIALS; ++i) {
                // The |= form calls all three moves whatever the earlier ones returned; a
                // short-circuiting || would skip some.
                improved |= tryCells(i);
                improved |= tryTurn(i);
                improved |= trySwaps(i);
            }
            if (crossingsNow() == 0) return;
        }
    }

  private:
    std::size_t crossingsNow() const {
        std::size_t count = 0;
        for (std::size_t w = 0; w < wires_.size(); ++w) count += crossingsOf(w, nullptr);
        return count;
    }

    const Terminal& fromOf(const WireEnds& wire) const {
        return parts_[wire.fromPart].terminals[wire.fromTerminal];
    }
    const Terminal& toOf(const WireEnds& wire) const {
        return parts_[wire.toPart].terminals[wire.toTerminal];
    }

    // The parts wire w crosses: all of them, or only those in `only`.
    std::size_t crossingsOf(std::size_t w, const std::vector<std::size_t>* only) const {
        const WireEnds& wire = wires_[w];
        const Terminal& from = fromOf(wire);
        const Terminal& to = toOf(wire);
        std::size_t count = 0;
        if (only) {
            for (std::size_t p : *only) {
                count += crosses(wire, from, to, p, componentBounds(parts_[p])) ? 1 : 0;
            }
            // Existing boxes are left out here: neither they nor this wire move in the trial, so
            // their share is the same before and after.
            return count;
        }
        count += crossingsOver(wire, from, to, parts_);
        // A part on the canvas is joined by none of these wires.
        for (const Bounds& box : existingBoxes_) {
            // parts_.size() is an index no wire end can have, so the test for a wire's own parts
            // never excludes an existing box.
            count += crosses(wire, from, to, parts_.size(), box) ? 1 : 0;
        }
        return count;
    }

    // What the parts in `moved` add to the cost: crossings by their wires or over their boxes,
    // and overlaps of their boxes with any other.
    std::size_t costOf(const std::vector<std::size_t>& moved) const {
        // Only terms that can change when these parts move are counted, so the value is meaningful
        // just for comparing before and after with the same list. If a moved part's wire crosses
        // two parts and another wire crosses the moved part, the cost is 3; one overlap makes it
        // 1003.
        std::size_t cost = 0;
        std::vector<std::size_t> ownWires;
        for (std::size_t p : moved) {
            ownWires.insert(ownWires.end(), wiresOf_[p].begin(), wiresOf_[p].end());
        }
        // A wire joining two moved parts was collected twice. Sorting lets unique drop the repeat
        // and is also what binary_search needs.
        std::sort(ownWires.begin(), ownWires.end());
        ownWires.erase(std::unique(ownWires.begin(), ownWires.end()), ownWires.end());
        for (std::size_t w = 0; w < wires_.size(); ++w) {
            const bool own = std::binary_search(ownWires.begin(), ownWires.end(), w);
            cost += crossingsOf(w, own ? nullptr : &moved);
        }
        for (std::size_t k = 0; k < moved.size(); ++k) {
            const Bounds box = componentBounds(parts_[moved[k]]);
            for (std::size_t p = 0; p < parts_.size(); ++p) {
                const bool alsoMoved = std::find(moved.begin(), moved.end(), p) != moved.end();
                // A pair of moved parts counts once.
                if (p == moved[k] || (alsoMoved && p < moved[k])) continue;
                if (overlap(box, componentBounds(parts_[p]))) cost += OVERLAP_COST;
            }
            for (const Bounds& other : existingBoxes_) {
                if (overlap(box, other)) cost += OVERLAP_COST;
            }
        }
        return cost;
    }

    // All changes to the layout go through here, and undoing a trial is another call with the old
    // values. Terminals must follow the part because crossings are measured between them; their
    // ids stay, so the wires still match.
    void place(std::size_t i, std::size_t slot, int rotation) {
        Component& part = parts_[i];
        slots_[i] = slot;
        part.x = photoSlotX(slot);
        part.y = photoSlotY(slot);
        part.rotation = rotation;
        const auto placed = placeTerminals(part.type, part.x, part.y, rotation);
        for (std::size_t t = 0; t < placed.size() && t < part.terminals.size(); ++t) {
            part.terminals[t].x = placed[t].x;
            part.terminals[t].y = placed[t].y;
        }
    }

    // Serves as a veto beside the cost. Cost alone could accept a place on top of an existing part
    // if that removed enough crossings or another overlap.
    bool onExisting(std::size_t i) const {
        const Bounds box = componentBounds(parts_[i]);
        return std::any_of(existingBoxes_.begin(), existingBoxes_.end(),
                           [&](const Bounds& other) { return overlap(box, other); });
    }

    bool tryCells(std::size_t i) {
        bool improved = false;
        const std::size_t row = slots_[i] / PHOTO_SLOT_COLUMNS;
        const std::size_t firstRow = row > NEARBY_ROWS ? row - NEARBY_ROWS : 0;
        // endRow is exclusive, and lastRow_ is the last row at the start, so the layout can grow
        // by at most NEARBY_ROWS rows. With lastRow_ 3, a part in row 3 tries rows 1 to 5, and one
        // already in row 5 tries rows 3 to 5.
        const std::size_t endRow = std::min(row, lastRow_) + NEARBY_ROWS + 1;
        const std::vector<std::size_t> moved{i};
        std::size_t before = costOf(moved);
        for (std::size_t slot = firstRow * PHOTO_SLOT_COLUMNS;
             slot < endRow * PHOTO_SLOT_COLUMNS && trials_ < MAX_PHOTO_LAYOUT_TRIALS; ++slot) {
            if (before == 0) break;
            // Skips cells taken by any new part, including this one's own.
            if (std::find(slots_.begin(), slots_.end(), slot) != slots_.end()) continue;
            ++trials_;
            // Read afresh for each trial, so a rejected cell sends the part back to the best one
            // found so far, not to where it began.
            const std::size_t from = slots_[i];
            const int rotation = parts_[i].rotation;
            place(i, slot, rotation);
            // Landing on an existing part reports the old cost, which fails the strict comparison
            // below and is undone.
            const std::size_t after = onExisting(i) ? before : costOf(moved);
            if (after < before) {
                before = after;
                improved = true;
            } else {
                place(i, from, rotation);
            }
        }
        return improved;
    }

    bool tryTurn(std::size_t i) {
        if (parts_[i].terminals.size() != 2 || trials_ >= MAX_PHOTO_LAYOUT_TRIALS) return false;
        const std::vector<std::size_t> moved{i};
        const std::size_t before = costOf(moved);
        if (before == 0) return false;
        ++trials_;
        const int rotation = parts_[i].rotation;
        // Switches between 0 and 90; any other rotation is tried at 0. The undo below uses the
        // saved value, so that rotation is not lost.
        place(i, slots_[i], rotation == 0 ? 90 : 0);
        if (!onExisting(i) && costOf(moved) < before) return true;
        place(i, slots_[i], rotation);
        return false;
    }

    bool trySwaps(std::size_t i) {
        bool improved = false;
        // Starting after i gives each pair one turn per pass.
        for (std::size_t j = i + 1; j < parts_.size() && trials_ < MAX_PHOTO_LAYOUT_TRIALS; ++j) {
            const std::size_t a = slots_[i] / PHOTO_SLOT_COLUMNS;
            const std::size_t b = slots_[j] / PHOTO_SLOT_COLUMNS;
            // Rows are unsigned, so the smaller is taken from the larger: rows 1 and 4 are 3 apart
            // and are skipped. Both are read inside the loop because an accepted swap moves part
            // i.
            if ((a > b ? a - b : b - a) > NEARBY_ROWS) continue;
            const std::vector<std::size_t> moved{i, j};
            const std::size_t before = costOf(moved);
            if (before == 0) continue;
            ++trials_;
            const std::size_t slotI = slots_[i];
            const std::size_t slotJ = slots_[j];
            // Rotations stay with the parts, not the cells. The cost may be measured only after
            // both calls, since between them the two parts share one cell.
            place(i, slotJ, parts_[i].rotation);
            place(j, slotI, parts_[j].rotation);
            if (!onExisting(i) && !onExisting(j) && costOf(moved) < before) {
                improved = true;
                continue;
            }
            place(i, slotI, parts_[i].rotation);
            place(j, slotJ, parts_[j].rotation);
        }
        return improved;
    }

    std::vector<Component>& parts_;
    std::vector<std::size_t>& slots_;
    std::vector<WireEnds> wires_;
    std::vector<Bounds> existingBoxes_;
    std::vector<std::vector<std::size_t>> wiresOf_;
    std::size_t lastRow_ = 0;
    std::size_t trials_ = 0;
};

}  // namespace

// Counts pairs of wire and part, so one wire over two parts adds 2. Only parts in the list are
// considered.
std::size_t wireCrossings(const std::vector<Component>& parts, const std::vector<Wire>& wires) {
    std::size_t count = 0;
    for (const WireEnds& wire : wireEnds(parts, wires)) {
        const Terminal& from = parts[wire.fromPart].terminals[wire.fromTerminal];
        const Terminal& to = parts[wire.toPart].terminals[wire.toTerminal];
        count += crossingsOver(wire, from, to, parts);
    }
    return count;
}

void untangleNewParts(std::vector<Component>& parts, std::vector<std::size_t>& slots,
                      const std::vector<Wire>& wires, const std::vector<Component>& existing) {
    // The search uses one index for both lists, so unequal lengths leave everything untouched.
    if (parts.size() != slots.size()) return;
    Layout(parts, slots, wires, existing).run();
}

}  // namespace voltaro

/*
 * Turns the AI's JSON description of a photographed circuit into parts, wires and notes, and
 * builds the data URL that carries an image. The three-argument convertReconstruction works in a
 * fixed order: parts are made and given grid cells, wires then look those parts up by the answer's
 * own ids, and untangleNewParts runs last because it needs both. An entry that cannot be used is
 * skipped and the rest is still imported, while fixed limits cap the parts, the wires and the
 * separate skip notes. The JSON helpers return null or an empty text for a missing or wrongly
 * typed value, so a malformed answer does not stop the import.
 */
#include "ai/reconstruction.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "model/ascii_text.h"
#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"
#include "model/parts/part_specs.h"

namespace voltaro {

namespace {

// The match is exact, capitals included, against the types listed in the component categories.
bool inPalette(std::string_view type) {
    return std::any_of(COMPONENT_CATEGORIES.begin(), COMPONENT_CATEGORIES.end(),
                       [&](const ComponentCategory& category) {
                           return std::find(category.types.begin(), category.types.end(), type) !=
                                  category.types.end();
                       });
}

// A name from the answer as the notes quote it: the text itself, or the JSON of anything
// else the model put there.
std::string nameOf(const AiJson& object, const char* key) {
    // A missing key gives an empty text. A number 7 comes back as "7", so callers that need a real
    // text must check the JSON type themselves. The replace handler keeps dump from throwing on
    // invalid UTF-8.
    auto it = object.find(key);
    if (it == object.end()) return std::string();
    if (it->is_string()) return it->get<std::string>();
    return it->dump(-1, ' ', false, AiJson::error_handler_t::replace);
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The pointer returned points into the given object, so it must not outlive it. Null covers a
// value that is not an object, a missing key and a key that holds something other than a list.
const AiJson* listOf(const AiJson& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

// Only these properties are taken from the answer, and only with the right kind of value.
void overlayProperties(PropertyRecord& properties, const AiJson& given) {
    if (!given.is_object() || !properties.is_object()) return;
    // Zero and negative resistances are refused and leave the value the part was created with; the
    // numbers in the loop below may have either sign.
    if (auto it = given.find("resistance");
        it != given.end() && it->is_number() && it->get<double>() > 0) {
        properties["resistance"] = *it;
    }
    for (const char* key : {"voltage", "current", "distance"}) {
        if (auto it = given.find(key); it != given.end() && it->is_number()) {
            properties[key] = *it;
        }
    }
    if (auto it = given.find("closed"); it != given.end() && it->is_boolean()) {
        properties["closed"] = *it;
    }
    // The text is read after is_string has passed, since get<std::string> throws on other kinds.
    if (auto it = given.find("color"); it != given.end() && it->is_string() &&
                                       std::find(LED_COLORS.begin(), LED_COLORS.end(),
                                                 it->get<std::string>()) != LED_COLORS.end()) {
        properties["color"] = *it;
    }
}

// The terminal at a position given by the answer, or null.
const Terminal* terminalAt(const Component& component, const AiJson& connection, const char* key) {
    auto it = connection.find(key);
    if (it == connection.end() || !it->is_number()) return nullptr;
    const double index = it->get<double>();
    // Written as !(index >= 0) so that NaN fails too. The range is compared as a double before the
    // cast, because casting a huge value to size_t is undefined. With two terminals, 0, 1 and 1.0
    // pass, while -1, 1.5 and 2 give null.
    if (!(index >= 0) || index != std::floor(index) ||
        index >= static_cast<double>(component.terminals.size())) {
        return nullptr;
    }
    return &component.terminals[static_cast<std::size_t>(index)];
}

// Far more cells than any canvas holds; past them a part goes to the next slot regardless.
constexpr std::size_t MAX_FREE_CELL_SEARCH = 10'000;

// Half the box of a part type, as it is drawn.
std::pair<double, double> halfBox(const std::string& type) {
    // A type without a spec is treated as an 80 by 40 box, so the overlap test still has a size to
    // work with.
    const PartSpec* spec = findPartSpec(type);
    return spec ? std::pair{spec->boxWidth / 2, spec->boxHeight / 2} : std::pair{40.0, 20.0};
}

// Whether a part of the type centred at (x, y) would overlap one already on the canvas.
bool cellTaken(const std::string& type, double x, double y,
               const std::vector<Component>& existing) {
    // A pair, not a structured binding: clang 14 cannot capture one.
    const std::pair<double, double> half = halfBox(type);
    const double halfWidth = half.first;
    const double halfHeight = half.second;
    return std::any_of(existing.begin(), existing.end(), [&](const Component& part) {
        const auto [otherWidth, otherHeight] = halfBox(part.type);
        // Two boxes overlap when their centres are closer than the sum of their half sizes on both
        // axes. For two 80 by 40 boxes that means less than 80 across and less than 40 down; at
        // exactly 80 across they just touch and the cell counts as free.
        return std::fabs(part.x - x) < halfWidth + otherWidth &&
               std::fabs(part.y - y) < halfHeight + otherHeight;
    });
}

}  // namespace

ConvertedCircuit convertReconstruction(const AiJson& reconstruction,
                                       const std::function<std::string()>& makeId) {
    // An empty canvas switches off the search for free cells, so the parts take cells 0, 1, 2 and
    // so on before untangling.
    return convertReconstruction(reconstruction, makeId, {});
}

ConvertedCircuit convertReconstruction(const AiJson& reconstruction,
                                       const std::function<std::string()>& makeId,
                                       const std::vector<Component>& existing) {
    ConvertedCircuit result;
    // Names refer to positions in result.components, which grows as parts are made.
    std::map<std::string, std::size_t, std::less<>> named;

    std::size_t partsIgnored = 0;
    std::size_t wiresIgnored = 0;
    std::size_t skipsUnsaid = 0;
    // Parts and connections share this one allowance of notes; past it a skip is only counted and
    // summed up after the layout.
    auto skipped = [&](std::string note) {
        if (result.notes.size() < MAX_RECONSTRUCTION_SKIP_NOTES) {
            result.notes.push_back(std::move(note));
        } else {
            ++skipsUnsaid;
        }
    };

    std::vector<std::size_t> slots;  // the cell of each part made
    if (const AiJson* entries = listOf(reconstruction, "components")) {
        std::size_t slot = 0;
        for (const AiJson& entry : *entries) {
            // The limit is on parts made, not entries read: skipped entries do not use it up, and
            // once it is reached the remaining entries are counted without being checked.
            if (result.components.size() >= MAX_RECONSTRUCTED_PARTS) {
                ++partsIgnored;
                continue;
            }
            const std::string type = entry.is_object() ? nameOf(entry, "type") : std::string();
            // Slots where the part would overlap one already on the canvas are passed over.
            const std::size_t searchEnd = slot + MAX_FREE_CELL_SEARCH;
            while (!existing.empty() && slot < searchEnd &&
                   cellTaken(type, photoSlotX(slot), photoSlotY(slot), existing)) {
                ++slot;
            }
            // The cell is used up before the type is checked, so a skipped entry leaves a gap. On
            // an empty canvas, a good, an unknown and a good entry put the two parts in cells 0
            // and 2.
            const std::size_t s = slot++;
            // nameOf also returns JSON for values that are not text, which is meant for the notes;
            // this check keeps such a value from being matched as a type.
            const bool typeIsText =
                entry.is_object() && entry.contains("type") && entry["type"].is_string();
            if (!typeIsText || !inPalette(type)) {
                const std::string id = entry.is_object() ? nameOf(entry, "id") : std::string();
                skipped("Skipped " + quoted(id) + " \u2014 " + quoted(type) +
                        " isn't a recognized component type.");
                continue;
            }
            // The part gets a fresh id from makeId; the answer's id serves only to resolve
            // connections below.
            Component part = createComponent(makeId(), type, photoSlotX(s), photoSlotY(s));
            if (auto properties = entry.find("properties"); properties != entry.end()) {
                overlayProperties(part.properties, *properties);
            }
            // components and slots must grow together, as untangleNewParts reads slots[i] as the
            // cell of parts[i].
            result.components.push_back(std::move(part));
            slots.push_back(s);
            // A part without a text id is still imported, but no connection can reach it. If an id
            // is repeated, the last part with it wins.
            if (auto id = entry.find("id"); id != entry.end() && id->is_string()) {
                named[id->get<std::string>()] = result.components.size() - 1;
            }
        }
    }

    if (const AiJson* connections = listOf(reconstruction, "connections")) {
        for (const AiJson& connection : *connections) {
            if (!connection.is_object()) continue;
            if (result.wires.size() >= MAX_RECONSTRUCTED_WIRES) {
                ++wiresIgnored;
                continue;
            }
            const std::string fromId = nameOf(connection, "fromId");
            const std::string toId = nameOf(connection, "toId");
            // Without the type check, a numeric id 7 would become "7" through nameOf and match a
            // part whose id is the text "7".
            auto from = connection.contains("fromId") && connection["fromId"].is_string()
                            ? named.find(fromId)
                            : named.end();
            auto to = connection.contains("toId") && connection["toId"].is_string()
                          ? named.find(toId)
                          : named.end();
            if (from == named.end() || to == named.end()) {
                skipped("Skipped a connection referencing an unrecognized component (" +
                        quoted(fromId) + " or " + quoted(toId) + ").");
                continue;
            }
            // These pointers reach into result.components, which no longer grows at this stage, so
            // they stay valid until the wire is made.
            const Terminal* a =
                terminalAt(result.components[from->second], connection, "fromTerminal");
            const Terminal* b = terminalAt(result.components[to->second], connection, "toTerminal");
            if (!a || !b) {
                skipped("Skipped a connection with an out-of-range terminal on " + quoted(fromId) +
                        " or " + quoted(toId) + ".");
                continue;
            }
            // A wire stores terminal ids, not positions, so the layout step can move parts without
            // rewriting wires.
            result.wires.push_back(Wire{makeId(), a->id, b->id});
        }
    }

    // Must come after the wire loop: the layout search judges a placement by the wires that cross
    // parts.
    untangleNewParts(result.components, slots, result.wires, existing);

    // With 23 skips, the first 20 have their own note and this one reports 3 more.
    if (skipsUnsaid > 0) {
        result.notes.push_back("Skipped " + std::to_string(skipsUnsaid) +
                               " more parts or connections that could not be used.");
    }
    if (partsIgnored > 0) {
        result.notes.push_back("Imported the first " + std::to_string(MAX_RECONSTRUCTED_PARTS) +
                               " parts; " + std::to_string(partsIgnored) +
                               " more were ignored (a photo import takes at most " +
                               std::to_string(MAX_RECONSTRUCTED_PARTS) + ").");
    }
    if (wiresIgnored > 0) {
        result.notes.push_back("Imported the first " + std::to_string(MAX_RECONSTRUCTED_WIRES) +
                               " connections; " + std::to_string(wiresIgnored) +
                               " more were ignored (a photo import takes at most " +
                               std::to_string(MAX_RECONSTRUCTED_WIRES) + ").");
    }
    if (reconstruction.is_object()) {
        if (auto notes = reconstruction.find("notes");
            notes != reconstruction.end() && notes->is_string()) {
            result.notes.push_back("AI note: " + notes->get<std::string>());
        }
    }
    return result;
}

std::size_t reconstructedComponentCount(const AiJson& reconstruction) {
    // Entries that convertReconstruction would skip or ignore are counted too.
    const AiJson* list = listOf(reconstruction, "components");
    return list ? list->size() : 0;
}

std::size_t reconstructedConnectionCount(const AiJson& reconstruction) {
    const AiJson* list = listOf(reconstruction, "connections");
    return list ? list->size() : 0;
}

std::string imageDataUrl(const std::string& mediaType, std::string_view bytes) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string url = "data:" + mediaType + ";base64,";
    // Base64 writes 4 characters for each started group of 3 bytes, so 4 bytes need (4 + 2) / 3 *
    // 4 = 8.
    url.reserve(url.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Testing i + 2 rather than size() - 2 avoids unsigned wrap-around when there are fewer than
    // two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to unsigned char stop bytes from 0x80 up being sign-extended where char is
        // signed, which would spoil the other bits of the group.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        url += ALPHABET[v >> 18];
        url += ALPHABET[(v >> 12) & 63];
        url += ALPHABET[(v >> 6) & 63];
        url += ALPHABET[v & 63];
    }
    // One or two bytes are left over. The single byte "M" (0x4D) gives the indexes 19 and 16 and
    // two padding signs, "TQ=="; with two bytes the third character carries data and one sign
    // follows.
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        url += ALPHABET[v >> 18];
        url += ALPHABET[(v >> 12) & 63];
        url += i + 1 < bytes.size() ? ALPHABET[(v >> 6) & 63] : '=';
        url += '=';
    }
    return url;
}

std::string imageMediaType(std::string_view fileName) {
    static const std::map<std::string, std::string, std::less<>> TYPES = {
        {"png", "image/png"},   {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},   {"webp", "image/webp"}, {"bmp", "image/bmp"},
        {"heic", "image/heic"}, {"heif", "image/heif"}, {"avif", "image/avif"},
        {"tif", "image/tiff"},  {"tiff", "image/tiff"}, {"svg", "image/svg+xml"},
    };
    // The last dot counts and case does not, so "scan.old.PNG" gives image/png. A name ending in a
    // dot has an empty extension and falls through to the unknown type, which readPhotoRequest
    // refuses because it does not start with "image/".
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    const std::string extension = asciiLowered(fileName.substr(dot + 1));
    auto it = TYPES.find(extension);
    return it != TYPES.end() ? it->second : "application/octet-stream";
}

}  // namespace voltaro

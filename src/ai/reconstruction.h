#pragma once
// Photo import: the backend's description of a photographed circuit, checked against the
// catalogue and turned into real parts and wires.

#include <functional>
#include <string>
#include <vector>

#include "ai/api_client.h"
#include "ai/photo_layout.h"
#include "model/circuit.h"

namespace voltaro {

inline constexpr const char* PHOTO_TOO_LARGE_MESSAGE =
    "That image is too large \u2014 try a smaller photo (under 6MB).";

// A photo shows what fits on a bench, and the canvas holds a few hundred parts before it is
// unreadable: parts and wires past these are ignored with a note, so an answer naming
// thousands cannot fill the canvas or the memory.
inline constexpr std::size_t MAX_RECONSTRUCTED_PARTS = 200;
inline constexpr std::size_t MAX_RECONSTRUCTED_WIRES = 400;
// Skip notes past this many are summed up in one.
inline constexpr std::size_t MAX_RECONSTRUCTION_SKIP_NOTES = 20;

struct ConvertedCircuit {
    std::vector<Component> components;
    std::vector<Wire> wires;
    std::vector<std::string> notes;  // in the order made
};

// Pure but for the ids, which come from makeId (one per component and per wire).
ConvertedCircuit convertReconstruction(const AiJson& reconstruction,
                                       const std::function<std::string()>& makeId);
// The same, placing the parts only in slots that the parts already on the canvas leave free
// (the slots keep their order; with an empty canvas the placement is the same), then moving
// the new parts where that takes wires off parts they do not join.
ConvertedCircuit convertReconstruction(const AiJson& reconstruction,
                                       const std::function<std::string()>& makeId,
                                       const std::vector<Component>& existing);

// The answer's own counts, before anything is skipped (0 when a list is missing).
std::size_t reconstructedComponentCount(const AiJson& reconstruction);
std::size_t reconstructedConnectionCount(const AiJson& reconstruction);

// "data:<mediaType>;base64,<bytes in Base64>".
std::string imageDataUrl(const std::string& mediaType, std::string_view bytes);
// The image media type for a file name's extension; "application/octet-stream" when unknown.
std::string imageMediaType(std::string_view fileName);

}  // namespace voltaro

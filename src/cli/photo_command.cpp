/*
 * Sends one image to the AI backend as a data URL and prints the circuit rebuilt from the answer
 * as a JSON object of components, wires and notes. runPhoto goes through argument check, bounded
 * read, encoding, request and conversion in that order, and each stage that fails ends the command
 * before the next begins.
 */
#include <iostream>

#include "ai/ai_errors.h"
#include "ai/reconstruction.h"
#include "backend_call.h"
#include "command_registry.h"
#include "model/files/circuit_json.h"
#include "state/ids.h"

namespace voltaro::cli {

namespace {

constexpr const char* PHOTO_USAGE = "photo IMAGE";

int runPhoto(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {});
    // The file check runs only when parsing succeeded, so the first problem is the one reported.
    if (parsed.error.empty()) parsed.error = requireOneFile(parsed, "IMAGE");
    if (!parsed.error.empty()) return usageError("photo", PHOTO_USAGE, parsed.error);
    const std::string& path = parsed.positional.front();

    // Refused before the file is read, let alone sent; a pipe or a device is cut off as soon
    // as it has given more.
    InputRead read = readInput(path, static_cast<std::size_t>(MAX_PHOTO_BYTES));
    // Size is tested before the missing bytes, so an image over the limit gets the photo message
    // and not a read error.
    if (read.tooLarge) return backendFailure(PHOTO_TOO_LARGE_MESSAGE);
    if (!read.bytes) {
        std::cerr << "voltaro-cli: " << displayName(path) << ": " << read.error << "\n";
        return 2;
    }
    std::optional<std::string>& bytes = read.bytes;
    const std::string dataUrl = imageDataUrl(imageMediaType(path), *bytes);
    // The data URL is a string of its own, so the raw image is released here and not held through
    // the whole request.
    bytes.reset();

    const ApiResult result = callBackend([&](ApiClient& client, ApiCompletion done) {
        client.apiReconstructCircuit(dataUrl, std::move(done));
    });
    if (!result.ok()) return backendFailure(describePhotoError(result));

    // The conversion draws its ids from newId, so the ids printed are made here for this run.
    const ConvertedCircuit converted = convertReconstruction(result.answer(), newId);
    OrderedJson json = OrderedJson::object();
    json["components"] = OrderedJson::array();
    for (const Component& component : converted.components) {
        json["components"].push_back(componentToJson(component));
    }
    json["wires"] = OrderedJson::array();
    for (const Wire& wire : converted.wires) json["wires"].push_back(wireToJson(wire));
    json["notes"] = converted.notes;
    printJsonLine(json);
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND(
    "photo", PHOTO_USAGE,
    "Sends a photo of a breadboard to the AI backend and prints the rebuilt parts and wires.",
    runPhoto);

}  // namespace voltaro::cli

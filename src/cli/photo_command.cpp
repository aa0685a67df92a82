#include <filesystem>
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
    if (parsed.error.empty()) parsed.error = requireOneFile(parsed, "IMAGE");
    if (!parsed.error.empty()) return usageError("photo", PHOTO_USAGE, parsed.error);
    const std::string& path = parsed.positional.front();

    // Refused before the file is read, let alone sent.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > static_cast<std::uintmax_t>(MAX_PHOTO_BYTES)) {
        return backendFailure(PHOTO_TOO_LARGE_MESSAGE);
    }
    auto bytes = readTextFile(path);
    if (!bytes) return 2;
    if (bytes->size() > static_cast<std::size_t>(MAX_PHOTO_BYTES)) {
        return backendFailure(PHOTO_TOO_LARGE_MESSAGE);
    }
    const std::string dataUrl = imageDataUrl(imageMediaType(path), *bytes);
    bytes.reset();

    const ApiResult result = callBackend([&](ApiClient& client, ApiCompletion done) {
        client.apiReconstructCircuit(dataUrl, std::move(done));
    });
    if (!result.ok()) return backendFailure(describePhotoError(result));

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

VOLTARO_CLI_COMMAND("photo", PHOTO_USAGE, runPhoto);

}  // namespace voltaro::cli

/*
 * Turns solve results and OLED frames into JSON for the commands that print them. A solve result
 * has two routes to the same text: solveResultToJson builds a tree that can be placed inside a
 * larger one, while writeSolveResult streams the text into a string, which printSolveResult sends
 * out as one line. The two routes have to stay in step in member order, conditions and number
 * format.
 */
#include "output_json.h"

#include <cerrno>
#include <iostream>

#include "cli_common.h"
#include "model/files/json_writer.h"

namespace voltaro::cli {

namespace {

using Json = nlohmann::ordered_json;

Json numberMap(const std::map<std::string, double, std::less<>>& values) {
    // The keys come sorted and unique: appended, not looked up one by one, which would make
    // writing a large result quadratic.
    Json json = Json::object();
    // An ordered_json object is stored as a vector of pairs, which is what makes reserve and
    // emplace_back possible here. Appending this way does not look for an equal key, so it relies
    // on the map having none.
    auto& members = json.get_ref<Json::object_t&>();
    members.reserve(values.size());
    for (const auto& [key, value] : values) members.emplace_back(key, outputNumber(value));
    return json;
}

}  // namespace

Json solveResultToJson(const SolveResult& result) {
    Json json = Json::object();
    json["converged"] = result.converged;
    // A failed solve without a message still gets an "error" member, with empty text, so a reader
    // can count on it whenever "converged" is false.
    if (!result.converged) json["error"] = result.error.value_or("");
    json["nodeVoltages"] = numberMap(result.nodeVoltages);
    json["branchCurrents"] = numberMap(result.branchCurrents);
    Json broken = Json::array();
    for (const auto& id : result.brokenComponentIds) broken.push_back(id);
    json["brokenComponentIds"] = std::move(broken);
    // Only circuits with islands carry these, so that every other result reads as before.
    if (!result.unpoweredNodeIds.empty()) {
        Json unpowered = Json::array();
        for (const auto& id : result.unpoweredNodeIds) unpowered.push_back(id);
        json["unpoweredNodeIds"] = std::move(unpowered);
    }
    if (!result.nodeReferences.empty()) {
        Json references = Json::object();
        auto& members = references.get_ref<Json::object_t&>();
        for (const auto& [node, reference] : result.nodeReferences) {
            members.emplace_back(node, reference);
        }
        json["nodeReferences"] = std::move(references);
    }
    return json;
}

namespace {

// JSON has no notation for infinity or NaN, so a value for which nonFiniteText returns a text is
// written as that string. The result has to match what outputNumber puts into the tree form.
void writeOutputNumber(JsonWriter& writer, double value) {
    if (const char* text = nonFiniteText(value)) {
        writer.text(text);
    } else {
        writer.number(value);
    }
}

void writeNumberMap(JsonWriter& writer, const std::map<std::string, double, std::less<>>& values) {
    writer.beginObject();
    for (const auto& [key, value] : values) {
        writer.textKey(key);
        writeOutputNumber(writer, value);
    }
    writer.endObject();
}

void writeTexts(JsonWriter& writer, const std::set<std::string, std::less<>>& texts) {
    writer.beginArray();
    for (const auto& text : texts) writer.text(text);
    writer.endArray();
}

}  // namespace

// Follows solveResultToJson member by member. A member added, moved or made conditional in one has
// to change in the other too, or the two forms no longer match.
void writeSolveResult(std::string& out, const SolveResult& result) {
    JsonWriter writer(out, -1);
    writer.beginObject();
    writer.key("converged");
    writer.value(result.converged);
    if (!result.converged) writer.textMember("error", result.error.value_or(""));
    writer.key("nodeVoltages");
    writeNumberMap(writer, result.nodeVoltages);
    writer.key("branchCurrents");
    writeNumberMap(writer, result.branchCurrents);
    writer.key("brokenComponentIds");
    writeTexts(writer, result.brokenComponentIds);
    if (!result.unpoweredNodeIds.empty()) {
        writer.key("unpoweredNodeIds");
        writeTexts(writer, result.unpoweredNodeIds);
    }
    if (!result.nodeReferences.empty()) {
        writer.key("nodeReferences");
        writer.beginObject();
        for (const auto& [node, reference] : result.nodeReferences) {
            writer.textKey(node);
            writer.text(reference);
        }
        writer.endObject();
    }
    writer.endObject();
}

void printSolveResult(const SolveResult& result) {
    // The whole line is built before any of it is printed, so running out of memory on the way
    // leaves no half line on standard output.
    std::string line;
    writeSolveResult(line, result);
    line.push_back('\n');
    std::cout << line;
    // errno is read right after the failed write, before another call can change it; main adds its
    // text to the error message.
    if (!std::cout) throw OutputFailed{errno};
}

Json oledToJson(const OledFramebuffer& frame) {
    Json rows = Json::array();
    for (int y = 0; y < OLED_HEIGHT; ++y) {
        // Each row starts as all "0" and lit pixels are switched to "1": with pixel (2, 0) alone
        // lit, the first row begins "0010".
        std::string row(OLED_WIDTH, '0');
        for (int x = 0; x < OLED_WIDTH; ++x) {
            if (frame.pixel(x, y)) row[static_cast<std::size_t>(x)] = '1';
        }
        rows.push_back(std::move(row));
    }
    Json texts = Json::array();
    for (const OledTextCommand& command : frame.textCommands) {
        Json text = Json::object();
        text["x"] = outputNumber(command.x);
        text["y"] = outputNumber(command.y);
        text["size"] = outputNumber(command.size);
        text["on"] = command.on;
        text["text"] = command.text;
        texts.push_back(std::move(text));
    }
    Json json = Json::object();
    json["pixels"] = std::move(rows);
    json["text"] = std::move(texts);
    return json;
}

}  // namespace voltaro::cli

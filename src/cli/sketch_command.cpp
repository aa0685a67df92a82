/*
 * Runs a single sketch in a BoardRuntime with no circuit around it, so the pin voltages and pulses
 * given as options stay the same for every tick. parseSketchOptions gathers all input into one
 * SketchOptions before the sketch is read, and runSketch then ticks the board through the
 * schedule. Each tick prints its own JSON line, and one more line with the display's final content
 * closes the output.
 */
#include <cmath>
#include <iostream>

#include "cli_common.h"
#include "command_registry.h"
#include "output_json.h"
#include "runtime/board_runtime.h"

namespace voltaro::cli {

namespace {

constexpr const char* SKETCH_USAGE =
    "sketch FILE.ino [--ms N] [--tick MS] [--pin LABEL=VOLTS]... [--pulse LABEL=MICROSECONDS]... "
    "[--serial-in T=TEXT]...";

struct SketchOptions {
    std::string path;
    TickSchedule schedule;
    PinVoltageMap pins;
    PulseInputMap pulses;
    std::vector<SerialInput> serialIn;
};

// "LABEL=NUMBER" into map; false with the reason in error otherwise.
bool addLabelledNumber(const std::string& option, const std::string& text, PinVoltageMap& map,
                       std::string& error) {
    // Split at the last "=", so "A=B=3" gives the label "A=B" and the number 3. A text that starts
    // with its only "=" has no label and is refused.
    auto eq = text.rfind('=');
    std::optional<double> value;
    if (eq != std::string::npos && eq > 0) value = parseNumber(text.substr(eq + 1));
    if (!value) {
        error = "--" + option + " needs LABEL=NUMBER, not '" + text + "'";
        return false;
    }
    // A label given twice keeps the later number, as the assignment replaces the earlier one.
    map[text.substr(0, eq)] = *value;
    return true;
}

// Returns nothing as soon as one option is wrong, with the reason in error, which runSketch passes
// on with the usage text.
std::optional<SketchOptions> parseSketchOptions(const std::vector<std::string>& args,
                                                std::string& error) {
    ParsedArgs parsed = parseArgs(args, {"ms", "tick", "pin", "pulse", "serial-in"});
    if (!parsed.error.empty()) {
        error = parsed.error;
        return std::nullopt;
    }
    error = requireOneFile(parsed, "FILE.ino");
    if (!error.empty()) return std::nullopt;
    SketchOptions options;
    options.path = parsed.positional.front();
    auto schedule = parseTickSchedule(parsed, error);
    if (!schedule) return std::nullopt;
    options.schedule = *schedule;
    for (const auto& pin : parsed.all("pin")) {
        if (!addLabelledNumber("pin", pin, options.pins, error)) return std::nullopt;
    }
    for (const auto& pulse : parsed.all("pulse")) {
        // Pulses share the pins' parser, so both follow the same rules for labels and numbers.
        if (!addLabelledNumber("pulse", pulse, options.pulses, error)) return std::nullopt;
    }
    auto serialIn = parseSerialInputs(parsed, error);
    if (!serialIn) return std::nullopt;
    options.serialIn = std::move(*serialIn);
    return options;
}

nlohmann::ordered_json tickToJson(double t, const BoardTickResult& result) {
    nlohmann::ordered_json drives = nlohmann::ordered_json::object();
    for (const auto& [label, volts] : result.pinDriveVolts) drives[label] = outputNumber(volts);
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["t"] = outputNumber(t);
    json["pinDriveVolts"] = std::move(drives);
    json["serial"] = result.serialLog;
    // null stands for no error, so every tick line has the same members.
    json["error"] = result.error ? nlohmann::ordered_json(*result.error) : nullptr;
    return json;
}

int runSketch(const std::vector<std::string>& args) {
    std::string error;
    auto options = parseSketchOptions(args, error);
    if (!options) {
        return usageError("sketch", SKETCH_USAGE, error);
    }
    auto code = readTextFile(options->path);
    if (!code) return 2;
    BoardRuntime board(*code);
    std::size_t nextInput = 0;
    // The last tick is included. A tick that reports an error does not end the loop: the error
    // appears in that tick's line, the remaining ticks still run and the status stays 0.
    for (long long k = 0; k <= options->schedule.lastTick(); ++k) {
        double t = options->schedule.at(k);
        // Text due by this tick arrives before it.
        deliverDueSerial(options->serialIn, nextInput, t,
                         [&](const std::string& text) { board.receiveSerial(text); });
        // Each line is printed as its tick finishes, so the output of earlier ticks does not
        // depend on later ones.
        printJsonLine(tickToJson(t, board.tick(t, options->pins, options->pulses)));
    }
    // The nested braces make an object with the single member "oled". The frame is taken after the
    // last tick, so what the display showed in between is not printed.
    printJsonLine({{"oled", oledToJson(*board.getOledFramebuffer())}});
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND(
    "sketch", SKETCH_USAGE,
    "Runs one board's sketch alone with fixed pin voltages, one JSON line per tick.", runSketch);

}  // namespace voltaro::cli

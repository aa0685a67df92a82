#include <cmath>
#include <iostream>

#include "cli_common.h"
#include "command_registry.h"
#include "runtime/board_runtime.h"

namespace voltaro::cli {

namespace {

constexpr const char* SKETCH_USAGE =
    "sketch FILE.ino [--ms N] [--tick MS] [--pin LABEL=VOLTS]... [--pulse LABEL=MICROSECONDS]...";
// A run longer than this is almost certainly a mistyped option, not a wish.
constexpr double MAX_TICKS = 10'000'000;

struct SketchOptions {
    std::string path;
    double ms = 1000;
    double tickMs = 100;
    PinVoltageMap pins;
    PulseInputMap pulses;
};

// "LABEL=NUMBER" into map; false with the reason in error otherwise.
bool addLabelledNumber(const std::string& option, const std::string& text, PinVoltageMap& map,
                       std::string& error) {
    auto eq = text.rfind('=');
    std::optional<double> value;
    if (eq != std::string::npos && eq > 0) value = parseNumber(text.substr(eq + 1));
    if (!value) {
        error = "--" + option + " needs LABEL=NUMBER, not '" + text + "'";
        return false;
    }
    map[text.substr(0, eq)] = *value;
    return true;
}

std::optional<SketchOptions> parseSketchOptions(const std::vector<std::string>& args,
                                                std::string& error) {
    ParsedArgs parsed = parseArgs(args, {"ms", "tick", "pin", "pulse"});
    if (!parsed.error.empty()) {
        error = parsed.error;
        return std::nullopt;
    }
    if (parsed.positional.size() != 1) {
        error = parsed.positional.empty() ? "missing FILE.ino" : "more than one FILE.ino";
        return std::nullopt;
    }
    SketchOptions options;
    options.path = parsed.positional.front();
    if (auto ms = parsed.last("ms")) {
        auto value = parseNumber(*ms);
        if (!value || !std::isfinite(*value) || *value < 0) {
            error = "--ms needs a number of milliseconds of at least 0, not '" + *ms + "'";
            return std::nullopt;
        }
        options.ms = *value;
    }
    if (auto tick = parsed.last("tick")) {
        auto value = parseNumber(*tick);
        if (!value || !std::isfinite(*value) || *value <= 0) {
            error = "--tick needs a positive number of milliseconds, not '" + *tick + "'";
            return std::nullopt;
        }
        options.tickMs = *value;
    }
    for (const auto& pin : parsed.all("pin")) {
        if (!addLabelledNumber("pin", pin, options.pins, error)) return std::nullopt;
    }
    for (const auto& pulse : parsed.all("pulse")) {
        if (!addLabelledNumber("pulse", pulse, options.pulses, error)) return std::nullopt;
    }
    if (std::floor(options.ms / options.tickMs) + 1 > MAX_TICKS) {
        error = "--ms and --tick ask for more than 10000000 ticks";
        return std::nullopt;
    }
    return options;
}

nlohmann::ordered_json tickToJson(double t, const BoardTickResult& result) {
    nlohmann::ordered_json drives = nlohmann::ordered_json::object();
    for (const auto& [label, volts] : result.pinDriveVolts) drives[label] = outputNumber(volts);
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["t"] = outputNumber(t);
    json["pinDriveVolts"] = std::move(drives);
    json["serial"] = result.serialLog;
    json["error"] = result.error ? nlohmann::ordered_json(*result.error) : nullptr;
    return json;
}

nlohmann::ordered_json oledToJson(const OledFramebuffer& fb) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int y = 0; y < OLED_HEIGHT; ++y) {
        std::string row(OLED_WIDTH, '0');
        for (int x = 0; x < OLED_WIDTH; ++x) {
            if (fb.pixel(x, y)) row[x] = '1';
        }
        rows.push_back(std::move(row));
    }
    nlohmann::ordered_json texts = nlohmann::ordered_json::array();
    for (const auto& command : fb.textCommands) {
        nlohmann::ordered_json text = nlohmann::ordered_json::object();
        text["x"] = outputNumber(command.x);
        text["y"] = outputNumber(command.y);
        text["size"] = outputNumber(command.size);
        text["on"] = command.on;
        text["text"] = command.text;
        texts.push_back(std::move(text));
    }
    nlohmann::ordered_json oled = nlohmann::ordered_json::object();
    oled["pixels"] = std::move(rows);
    oled["text"] = std::move(texts);
    return {{"oled", std::move(oled)}};
}

int runSketch(const std::vector<std::string>& args) {
    std::string error;
    auto options = parseSketchOptions(args, error);
    if (!options) {
        std::cerr << "voltaro-cli sketch: " << error << "\nusage: voltaro-cli " << SKETCH_USAGE
                  << "\n";
        return 2;
    }
    auto code = readTextFile(options->path);
    if (!code) return 2;
    BoardRuntime board(*code);
    auto ticks = static_cast<long long>(std::floor(options->ms / options->tickMs));
    for (long long k = 0; k <= ticks; ++k) {
        // Multiplying, not adding, keeps 0.1 ms steps from drifting.
        double t = static_cast<double>(k) * options->tickMs;
        printJsonLine(tickToJson(t, board.tick(t, options->pins, options->pulses)));
    }
    printJsonLine(oledToJson(*board.getOledFramebuffer()));
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("sketch", SKETCH_USAGE, runSketch);

}  // namespace voltaro::cli

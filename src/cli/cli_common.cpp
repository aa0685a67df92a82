#include "cli_common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "model/files/circuit_json.h"
#include "model/files/json_reader.h"

namespace voltaro::cli {

nlohmann::ordered_json outputNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return jsonNumber(value);
}

std::optional<std::string> readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "voltaro-cli: " << path << ": cannot open the file\n";
        return std::nullopt;
    }
    // Refused before reading: no text this long could be read as a project anyway.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size > MAX_JSON_TEXT_BYTES) {
        std::cerr << "voltaro-cli: " << path << ": the file is larger than " << MAX_JSON_TEXT_BYTES
                  << " bytes\n";
        return std::nullopt;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        std::cerr << "voltaro-cli: " << path << ": cannot read the file\n";
        return std::nullopt;
    }
    return buffer.str();
}

std::optional<ProjectExport> readProjectFile(const std::string& path) {
    auto text = readTextFile(path);
    if (!text) return std::nullopt;
    auto parsed = parseProjectExport(*text, ProjectFileRules::Lenient);
    if (!parsed) {
        std::cerr << "voltaro-cli: " << path << ": " << parsed.error() << "\n";
        return std::nullopt;
    }
    return std::move(parsed).value();
}

const ProjectCircuit* chooseCircuit(const ProjectExport& file, const std::string& path,
                                    const std::string& idOrName) {
    const ProjectCircuit* circuit = findProjectCircuit(file, idOrName);
    if (!circuit) {
        if (idOrName.empty()) {
            std::cerr << "voltaro-cli: " << path << ": the file holds no circuit\n";
        } else {
            std::cerr << "voltaro-cli: " << path << ": no circuit with id or name \"" << idOrName
                      << "\"\n";
        }
    }
    return circuit;
}

std::optional<std::string> ParsedArgs::last(const std::string& name) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        if (it->first == name) return it->second;
    }
    return std::nullopt;
}

std::vector<std::string> ParsedArgs::all(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : options) {
        if (key == name) values.push_back(value);
    }
    return values;
}

bool ParsedArgs::has(const std::string& name) const {
    return last(name).has_value();
}

ParsedArgs parseArgs(const std::vector<std::string>& args,
                     const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flags) {
    ParsedArgs parsed;
    auto listed = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            parsed.positional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (listed(flags, name) && !inlineValue) {
            parsed.options.emplace_back(name, "");
        } else if (listed(valueOptions, name)) {
            if (inlineValue) {
                parsed.options.emplace_back(name, *inlineValue);
            } else if (i + 1 < args.size()) {
                parsed.options.emplace_back(name, args[++i]);
            } else {
                parsed.error = "option --" + name + " needs a value";
                return parsed;
            }
        } else {
            parsed.error = "unknown option --" + name;
            return parsed;
        }
    }
    return parsed;
}

std::optional<double> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

int usageError(const std::string& command, const std::string& usage, const std::string& message) {
    std::cerr << "voltaro-cli " << command << ": " << message << "\nusage: voltaro-cli " << usage
              << "\n";
    return 2;
}

std::string requireOneFile(const ParsedArgs& parsed, const std::string& what) {
    if (parsed.positional.size() == 1) return "";
    return parsed.positional.empty() ? "missing " + what : "more than one " + what;
}

std::optional<ChosenCircuit> readChosenCircuit(const std::string& command, const std::string& usage,
                                               const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {"circuit"});
    if (parsed.error.empty()) parsed.error = requireOneFile(parsed);
    if (!parsed.error.empty()) {
        usageError(command, usage, parsed.error);
        return std::nullopt;
    }
    return openChosenCircuit(parsed.positional.front(), parsed.last("circuit").value_or(""));
}

std::optional<ChosenCircuit> openChosenCircuit(const std::string& path,
                                               const std::string& idOrName) {
    auto file = readProjectFile(path);
    if (!file) return std::nullopt;
    const ProjectCircuit* chosen = chooseCircuit(*file, path, idOrName);
    if (!chosen) return std::nullopt;
    auto index = static_cast<std::size_t>(chosen - file->circuits.data());
    return ChosenCircuit{std::move(*file), index};
}

long long TickSchedule::lastTick() const {
    return static_cast<long long>(std::floor(totalMs / tickMs));
}

std::optional<TickSchedule> parseTickSchedule(const ParsedArgs& parsed, std::string& error) {
    TickSchedule schedule;
    if (auto ms = parsed.last("ms")) {
        auto value = parseNumber(*ms);
        if (!value || !std::isfinite(*value) || *value < 0) {
            error = "--ms needs a number of milliseconds of at least 0, not '" + *ms + "'";
            return std::nullopt;
        }
        schedule.totalMs = *value;
    }
    if (auto tick = parsed.last("tick")) {
        auto value = parseNumber(*tick);
        if (!value || !std::isfinite(*value) || *value <= 0) {
            error = "--tick needs a positive number of milliseconds, not '" + *tick + "'";
            return std::nullopt;
        }
        schedule.tickMs = *value;
    }
    if (std::floor(schedule.totalMs / schedule.tickMs) + 1 > MAX_TICKS) {
        error = "--ms and --tick ask for more than 10000000 ticks";
        return std::nullopt;
    }
    return schedule;
}

void printJsonLine(const nlohmann::ordered_json& value) {
    std::cout << value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << "\n";
}

}  // namespace voltaro::cli

#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/project_file.h"

namespace voltaro::cli {

// A number for the command's JSON output: shortest round-trip form, and the texts "NaN",
// "Infinity" and "-Infinity" for numbers JSON cannot hold.
nlohmann::ordered_json outputNumber(double value);

// Reads and parses a project export file. On failure prints "voltaro-cli: FILE: reason" on
// standard error and returns none; the caller exits with status 2.
std::optional<ProjectExport> readProjectFile(const std::string& path);

// Reads a whole text file; none when it cannot be read (the reason goes to standard error).
std::optional<std::string> readTextFile(const std::string& path);

// The circuit named by --circuit (id or name), or the file's active one. Prints the error
// and returns null when no circuit matches.
const ProjectCircuit* chooseCircuit(const ProjectExport& file, const std::string& path,
                                    const std::string& idOrName);

// Simple option scanner: positional arguments and "--name value" pairs; "--flag" alone for
// names listed in flags. Unknown options and missing values are reported as errors.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // in order, repeats kept
    std::string error;

    std::optional<std::string> last(const std::string& name) const;
    std::vector<std::string> all(const std::string& name) const;
    bool has(const std::string& name) const;
};
ParsedArgs parseArgs(const std::vector<std::string>& args,
                     const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flags = {});

// Parses a whole decimal number; none for anything else (trailing text included).
std::optional<double> parseNumber(const std::string& text);

// One JSON value on one line of standard output.
void printJsonLine(const nlohmann::ordered_json& value);

}  // namespace voltaro::cli

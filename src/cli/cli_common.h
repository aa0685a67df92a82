#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/files/project_file.h"

namespace voltaro::cli {

// Exit status of a command that could not finish: it ran out of memory or failed inside.
// 0 is done, 1 a compile error (check) and 2 bad arguments or an unreadable file.
inline constexpr int EXIT_COULD_NOT_FINISH = 3;

// A number for the command's JSON output: shortest round-trip form, and the texts "NaN",
// "Infinity" and "-Infinity" for numbers JSON cannot hold.
nlohmann::ordered_json outputNumber(double value);
// The text outputNumber gives a number JSON cannot hold; null for any other.
const char* nonFiniteText(double value);

// Reads and parses a project export file. On failure prints "voltaro-cli: FILE: reason" on
// standard error and returns none; the caller exits with status 2.
std::optional<ProjectExport> readProjectFile(const std::string& path);
// The same for a file's text already read; path names the file in the message.
std::optional<ProjectExport> parseProjectText(const std::string& path, JsonText text);
std::optional<ProjectExport> readProjectText(JsonText text, std::string& reason);

// The FILE argument that names standard input, and how messages name it.
inline constexpr const char* STDIN_PATH = "-";
std::string displayName(const std::string& path);

// Every input of every command comes through here: FILE, or standard input for "-". At most
// maxBytes + 1 bytes are ever read, whatever the input is (a regular file, a pipe, a FIFO,
// /dev/zero), so an endless input ends with tooLarge instead of filling memory.
struct InputRead {
    std::optional<std::string> bytes;
    bool tooLarge = false;
    std::string error;  // why it could not be read, when bytes is none
};
InputRead readInput(const std::string& path, std::size_t maxBytes);

// Reads a whole text file of at most MAX_JSON_TEXT_BYTES; none when it cannot be read (the
// reason goes to standard error).
std::optional<std::string> readTextFile(const std::string& path);
// The same, giving the reason instead, as the message words it after "voltaro-cli: FILE: ".
// So do the other functions below that take a reason.
std::optional<std::string> readTextFile(const std::string& path, std::string& reason);

// The circuit named by --circuit (id or name), or the file's active one. Prints the error
// and returns null when no circuit matches.
const ProjectCircuit* chooseCircuit(const ProjectExport& file, const std::string& path,
                                    const std::string& idOrName);
const ProjectCircuit* findChosenCircuit(const ProjectExport& file, const std::string& idOrName,
                                        std::string& reason);

// Simple option scanner: positional arguments and "--name value" pairs; "--flag" alone for
// names listed in flags. Unknown options and missing values are reported as errors; after
// "--" every argument is positional.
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

// Ticks at 0, tickMs, 2·tickMs, … up to totalMs, from --ms (default 1000, at least 0) and
// --tick (default 100, above 0). Absurd counts are refused: they are mistyped options.
struct TickSchedule {
    double totalMs = 1000;
    double tickMs = 100;

    long long lastTick() const;
    // Multiplying, not adding, keeps the tick times exact.
    double at(long long k) const { return static_cast<double>(k) * tickMs; }
};
inline constexpr double MAX_TICKS = 10'000'000;
std::optional<TickSchedule> parseTickSchedule(const ParsedArgs& parsed, std::string& error);

// Prints "voltaro-cli COMMAND: message (usage: voltaro-cli USAGE)", one line; returns exit
// status 2.
int usageError(const std::string& command, const std::string& usage, const std::string& message);

// A command's single FILE argument: the error (missing, or more than one) or empty.
std::string requireOneFile(const ParsedArgs& parsed, const std::string& what = "FILE");

// For commands of the form "COMMAND FILE [--circuit ID_OR_NAME]": the arguments, or none once
// the usage error has been printed (the command exits with status 2).
std::optional<ParsedArgs> parseFileAndCircuit(const std::string& command, const std::string& usage,
                                              const std::vector<std::string>& args);

// For the same commands: the file and the circuit it names, or none once the reason has been
// printed (the command exits with status 2).
struct ChosenCircuit {
    ProjectExport file;
    std::size_t index = 0;
    const ProjectCircuit& circuit() const { return file.circuits[index]; }
};
std::optional<ChosenCircuit> readChosenCircuit(const std::string& command, const std::string& usage,
                                               const std::vector<std::string>& args);
// The file and the circuit --circuit names in it (empty: the active one); none once the reason
// has been printed.
std::optional<ChosenCircuit> openChosenCircuit(const std::string& path,
                                               const std::string& idOrName);
std::optional<ChosenCircuit> loadChosenCircuit(const std::string& path, const std::string& idOrName,
                                               std::string& reason);
// The circuit --circuit names in a file read from path (none: its reason has been printed).
std::optional<ChosenCircuit> chooseIn(const std::string& path, std::optional<ProjectExport> file,
                                      const std::string& idOrName);

// Parses a whole decimal number; none for anything else (trailing text included).
std::optional<double> parseNumber(const std::string& text);

// --serial-in T=TEXT, repeatable: text for the serial port at time T (ms), in order of time.
// In TEXT, \n, \r, \t and \\ stand for a line feed, a carriage return, a tab and a
// backslash.
struct SerialInput {
    double atMs = 0;
    std::string text;
};
std::optional<std::vector<SerialInput>> parseSerialInputs(const ParsedArgs& parsed,
                                                          std::string& error);

// Calls deliver with the text of each input from next on that is due by nowMs, in order,
// and moves next past them.
template <typename Deliver>
void deliverDueSerial(const std::vector<SerialInput>& inputs, std::size_t& next, double nowMs,
                      Deliver deliver) {
    for (; next < inputs.size() && inputs[next].atMs <= nowMs; ++next) deliver(inputs[next].text);
}

// One JSON value on one line of standard output. Throws OutputFailed once standard output
// has refused a write, so a long run stops at the first failure.
void printJsonLine(const nlohmann::ordered_json& value);

// Standard output refused a write (a full disk, a closed pipe end): the command cannot finish.
struct OutputFailed {
    int error = 0;  // errno of the refused write, or 0 when unknown
};
// Flushes standard output; throws OutputFailed when any write so far failed.
void checkOutput();

}  // namespace voltaro::cli

/*
 * Turns command-line words and input files into checked values, and gives results and failures one
 * common form. A path goes through readInput, which bounds the bytes, then readTextFile,
 * readProjectText and chosenIn, which ends with a project and the index of one circuit. Functions
 * with a reason parameter stay silent and hand the text up; their counterparts print it through
 * printReason, so a caller must not print it again. Options pass through parseArgs first, and the
 * schedule and serial parsers work on its result. Refused output travels as an OutputFailed
 * exception, not as a return value.
 */
#include "cli_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "model/files/circuit_json.h"
#include "model/files/json_reader.h"

namespace voltaro::cli {

const char* nonFiniteText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return nullptr;
}

// A non-finite value becomes a JSON string, so a reader may meet a number or a string in the same
// field.
nlohmann::ordered_json outputNumber(double value) {
    if (const char* text = nonFiniteText(value)) return text;
    return jsonNumber(value);
}

std::string displayName(const std::string& path) {
    return path == STDIN_PATH ? "standard input" : path;
}

namespace {

// Enough to read a pipe in few calls; the buffer itself grows geometrically.
constexpr std::size_t READ_CHUNK = 1 << 20;

// Closes only what it opened: standard input is borrowed and stays open. Copying is deleted
// because two owners would close the same descriptor number twice, the second time perhaps hitting
// another file.
class InputDescriptor {
  public:
    // A failed open leaves fd_ negative, which readInput tests for and the destructor skips.
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    explicit InputDescriptor(const std::string& path)
        : fd_(path == STDIN_PATH ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
          owned_(path != STDIN_PATH) {}
    ~InputDescriptor() {
        if (owned_ && fd_ >= 0) ::close(fd_);
    }
    InputDescriptor(const InputDescriptor&) = delete;
    InputDescriptor& operator=(const InputDescriptor&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
    bool owned_;
};

}  // namespace

// Ends in one of three ways: bytes set, tooLarge set, or error set. An empty input is a success
// and gives an empty string, not none.
InputRead readInput(const std::string& path, std::size_t maxBytes) {
    InputRead result;
    InputDescriptor input(path);
    if (input.fd() < 0) {
        result.error = "cannot open the file";
        return result;
    }
    struct stat status {};
    // A failing fstat is not an error here: status starts zeroed, so neither type test matches and
    // the input is read like a pipe.
    if (::fstat(input.fd(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            result.error = "is a folder, not a file";
            return result;
        }
        // A regular file says its size: refused before reading anything.
        if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
            result.tooLarge = true;
            return result;
        }
    }
    std::string bytes;
    // A regular file is read into a buffer of its size, with one byte to see its end and the
    // room the JSON reader needs to read it in place: a large file is held once, not twice.
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(status.st_size) + 1 + JSON_TEXT_PADDING);
    }
    // Whatever the size said, the bytes actually read are what is bounded: a file that grows,
    // a pipe or a device has no size, or a wrong one.
    for (;;) {
        const std::size_t used = bytes.size();
        // The subtraction leaves at least 1, because the loop returns once more than maxBytes are
        // held. With maxBytes 10 and 10 bytes held, room is 1: a byte received proves the input
        // too large, and a read of 0 proves it ended exactly at the limit.
        std::size_t room = std::min(READ_CHUNK, maxBytes + 1 - used);
        // While the reserved buffer lasts, the read stops short of the padding, so the resize
        // below does not reallocate. With exactly 101 bytes plus padding reserved for a 100-byte
        // file, the first read asks for 101 and gets 100; the second asks for 1 and gets 0.
        if (bytes.capacity() > used + JSON_TEXT_PADDING) {
            room = std::min(room, bytes.capacity() - JSON_TEXT_PADDING - used);
        }
        bytes.resize(used + room);
        const ssize_t got = ::read(input.fd(), bytes.data() + used, room);
        if (got < 0) {
            // Cuts off the unfilled room, so that used counts only received bytes when a read
            // interrupted by a signal (EINTR) is repeated.
            bytes.resize(used);
            if (errno == EINTR) continue;
            result.error = errno == EISDIR ? "is a folder, not a file" : "cannot read the file";
            return result;
        }
        bytes.resize(used + static_cast<std::size_t>(got));
        // Only a read of 0 is the end; a pipe may give fewer bytes than asked while more are still
        // to come.
        if (got == 0) break;
        if (bytes.size() > maxBytes) {
            result.tooLarge = true;
            return result;
        }
    }
    result.bytes = std::move(bytes);
    return result;
}

namespace {

void printReason(const std::string& path, const std::string& reason) {
    std::cerr << "voltaro-cli: " << displayName(path) << ": " << reason << "\n";
}

}  // namespace

std::optional<std::string> readTextFile(const std::string& path, std::string& reason) {
    InputRead read = readInput(path, MAX_JSON_TEXT_BYTES);
    if (read.tooLarge) {
        reason = "the file is larger than " + std::to_string(MAX_JSON_TEXT_BYTES) + " bytes";
    } else if (!read.bytes) {
        reason = read.error;
    }
    return std::move(read.bytes);
}

std::optional<std::string> readTextFile(const std::string& path) {
    std::string reason;
    auto text = readTextFile(path, reason);
    if (!text) printReason(path, reason);
    return text;
}

std::optional<ProjectExport> readProjectFile(const std::string& path) {
    auto text = readTextFile(path);
    if (!text) return std::nullopt;
    return parseProjectText(path, *text);
}

// Parses under the lenient project rules and passes the parser's own message on as the reason.
std::optional<ProjectExport> readProjectText(JsonText text, std::string& reason) {
    auto parsed = parseProjectExport(text, ProjectFileRules::Lenient);
    if (!parsed) {
        reason = parsed.error();
        return std::nullopt;
    }
    return std::move(parsed).value();
}

std::optional<ProjectExport> parseProjectText(const std::string& path, JsonText text) {
    std::string reason;
    auto file = readProjectText(text, reason);
    if (!file) printReason(path, reason);
    return file;
}

// The result points into file, so it is valid only while file lives and its circuits vector is
// left unchanged.
const ProjectCircuit* findChosenCircuit(const ProjectExport& file, const std::string& idOrName,
                                        std::string& reason) {
    const ProjectCircuit* circuit = findProjectCircuit(file, idOrName);
    if (!circuit) {
        reason = idOrName.empty() ? "the file holds no circuit"
                                  : "no circuit with id or name \"" + idOrName + "\"";
    }
    return circuit;
}

const ProjectCircuit* chooseCircuit(const ProjectExport& file, const std::string& path,
                                    const std::string& idOrName) {
    std::string reason;
    const ProjectCircuit* circuit = findChosenCircuit(file, idOrName, reason);
    if (!circuit) printReason(path, reason);
    return circuit;
}

// Searches from the back so that the last repeat wins: --ms 5 --ms 9 gives 9. A flag gives an
// empty string, which is not the same as none; has relies on that.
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

// An error ends the scan at once, leaving in parsed only what came before it, so callers test
// error before using the rest.
ParsedArgs parseArgs(const std::vector<std::string>& args,
                     const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flags) {
    ParsedArgs parsed;
    auto listed = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Only two leading dashes make an option, so "-" for standard input and a word like -5 are
        // positional.
        if (optionsEnded || arg.rfind("--", 0) != 0) {
            parsed.positional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // Splits at the first =, so the value may hold others: --serial-in=5=a gives the name
        // serial-in and the value 5=a.
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // A flag written with a value, like --trace=1, does not match here and is reported as
        // unknown unless valueOptions lists it too.
        if (listed(flags, name) && !inlineValue) {
            parsed.options.emplace_back(name, "");
        } else if (listed(valueOptions, name)) {
            if (inlineValue) {
                parsed.options.emplace_back(name, *inlineValue);
            } else if (i + 1 < args.size()) {
                // The next word is the value whatever it looks like, even with leading dashes:
                // --ms -5 gives -5, and the range is left to the option's own parser. Advancing i
                // keeps the word from being scanned again.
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

// The text counts only if strtod consumes all of it: 2.5 passes, 2.5ms does not. strtod also reads
// inf and nan, so a caller that needs a finite number tests for that itself.
std::optional<double> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

int usageError(const std::string& command, const std::string& usage, const std::string& message) {
    std::cerr << "voltaro-cli " << command << ": " << message << " (usage: voltaro-cli " << usage
              << ")\n";
    return 2;
}

std::string requireOneFile(const ParsedArgs& parsed, const std::string& what) {
    if (parsed.positional.size() == 1) return "";
    return parsed.positional.empty() ? "missing " + what : "more than one " + what;
}

std::optional<ParsedArgs> parseFileAndCircuit(const std::string& command, const std::string& usage,
                                              const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {"circuit"});
    if (parsed.error.empty()) parsed.error = requireOneFile(parsed);
    if (!parsed.error.empty()) {
        usageError(command, usage, parsed.error);
        return std::nullopt;
    }
    return parsed;
}

std::optional<ChosenCircuit> readChosenCircuit(const std::string& command, const std::string& usage,
                                               const std::vector<std::string>& args) {
    auto parsed = parseFileAndCircuit(command, usage, args);
    if (!parsed) return std::nullopt;
    return openChosenCircuit(parsed->positional.front(), parsed->last("circuit").value_or(""));
}

namespace {

// Stores an index, not a pointer, so circuit() still finds its entry after the ChosenCircuit is
// moved or copied. The index is taken before file is moved away, while chosen still points into
// it: the third circuit gives 2.
std::optional<ChosenCircuit> chosenIn(ProjectExport&& file, const std::string& idOrName,
                                      std::string& reason) {
    const ProjectCircuit* chosen = findChosenCircuit(file, idOrName, reason);
    if (!chosen) return std::nullopt;
    auto index = static_cast<std::size_t>(chosen - file.circuits.data());
    return ChosenCircuit{std::move(file), index};
}

}  // namespace

// The steps share one reason, and the first to fail fills it and ends the work. Nothing is
// printed, so the caller decides how to report.
std::optional<ChosenCircuit> loadChosenCircuit(const std::string& path, const std::string& idOrName,
                                               std::string& reason) {
    auto text = readTextFile(path, reason);
    if (!text) return std::nullopt;
    auto file = readProjectText(*text, reason);
    if (!file) return std::nullopt;
    return chosenIn(std::move(*file), idOrName, reason);
}

std::optional<ChosenCircuit> openChosenCircuit(const std::string& path,
                                               const std::string& idOrName) {
    std::string reason;
    auto chosen = loadChosenCircuit(path, idOrName, reason);
    if (!chosen) printReason(path, reason);
    return chosen;
}

// A missing file passes through without a message, because the read that failed has already
// printed one.
std::optional<ChosenCircuit> chooseIn(const std::string& path, std::optional<ProjectExport> file,
                                      const std::string& idOrName) {
    if (!file) return std::nullopt;
    std::string reason;
    auto chosen = chosenIn(std::move(*file), idOrName, reason);
    if (!chosen) printReason(path, reason);
    return chosen;
}

// The last index, not the count: 1000 ms at 100 gives 10, so eleven ticks with the one at 0; 250
// ms at 100 gives 2, the last at 200 ms. The cast fits because parseTickSchedule has bounded the
// quotient.
long long TickSchedule::lastTick() const {
    return static_cast<long long>(std::floor(totalMs / tickMs));
}

std::optional<TickSchedule> parseTickSchedule(const ParsedArgs& parsed, std::string& error) {
    TickSchedule schedule;
    if (auto ms = parsed.last("ms")) {
        auto value = parseNumber(*ms);
        // Finiteness is tested apart from the range, since any comparison with NaN is false and
        // would let it through.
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
    // Compared as a double, before any cast, so a quotient that overflows to infinity is refused
    // too. The + 1 counts the tick at 0: a quotient of 9999999 is the largest accepted.
    if (std::floor(schedule.totalMs / schedule.tickMs) + 1 > MAX_TICKS) {
        error = "--ms and --tick ask for more than 10000000 ticks";
        return std::nullopt;
    }
    return schedule;
}

// An indent of -1 keeps the value on one line. The replace handler puts a replacement character
// for invalid UTF-8, where the default would throw. Nothing is flushed, so a refused write may
// show only at a later line or in checkOutput.
void printJsonLine(const nlohmann::ordered_json& value) {
    std::cout << value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << "\n";
    if (!std::cout) throw OutputFailed{errno};
}

// Clearing errno first keeps a stale value from an unrelated call from being reported as the
// cause.
void checkOutput() {
    // std::cout writes through stdout (synchronised with stdio): both must have taken it all.
    errno = 0;
    std::cout.flush();
    bool failed = !std::cout;
    // fflush reports bytes refused now; ferror remembers a refusal from an earlier write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failed = true;
    if (failed) throw OutputFailed{errno};
}

std::optional<std::vector<SerialInput>> parseSerialInputs(const ParsedArgs& parsed,
                                                          std::string& error) {
    std::vector<SerialInput> inputs;
    for (const std::string& item : parsed.all("serial-in")) {
        auto eq = item.find('=');
        std::optional<double> at;
        // The first = ends the time and later ones belong to the text: 500=a=b sends a=b at 500
        // ms. Nothing before the = is refused, but nothing after it is accepted as empty text.
        if (eq != std::string::npos && eq > 0) at = parseNumber(item.substr(0, eq));
        if (!at || *at < 0) {
            error = "--serial-in needs T=TEXT with a time T in ms, not '" + item + "'";
            return std::nullopt;
        }
        SerialInput input{*at, {}};
        for (std::size_t i = eq + 1; i < item.size(); ++i) {
            char c = item[i];
            // An unknown escape keeps its backslash, so \q arrives as both characters, while a
            // double backslash arrives as one. A single backslash at the very end has nothing to
            // escape and is kept.
            if (c == '\\' && i + 1 < item.size()) {
                char e = item[++i];
                c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                if (e != 'n' && e != 'r' && e != 't' && e != '\\') input.text.push_back('\\');
            }
            input.text.push_back(c);
        }
        inputs.push_back(std::move(input));
    }
    // Inputs for the same time keep their command-line order. deliverDueSerial needs the sorting,
    // because it stops at the first input that is not yet due.
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const SerialInput& a, const SerialInput& b) { return a.atMs < b.atMs; });
    return inputs;
}

}  // namespace voltaro::cli

/*
 * Starts the command-line program: main notes the command's name, and runCommand answers the help
 * and version requests itself or looks the name up in the shared registry and runs it. Success
 * paths go through finish, which checks the output before the status is returned. Exceptions that
 * leave a command are turned into one line on standard error and a status of their own.
 * onTerminate does the same for those that never reach main's handlers, so it has to be installed
 * before anything else runs.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string_view>

#include "cli_common.h"
#include "command_registry.h"
#include "voltaro_version.h"

namespace voltaro::cli {

// The map is built on the first call, so a caller that runs during static initialisation finds it
// ready whatever order the files are initialised in. Being sorted by name, it also gives the help
// text its order.
std::map<std::string, CommandInfo>& commandRegistry() {
    static std::map<std::string, CommandInfo> registry;
    return registry;
}

}  // namespace voltaro::cli

namespace {

using voltaro::cli::commandRegistry;
using voltaro::cli::EXIT_COULD_NOT_FINISH;

constexpr const char* HELP_HINT = " (see 'voltaro-cli --help')";

void printUsage() {
    std::cout << "Usage: voltaro-cli COMMAND [ARGS]\n"
                 "Solves, runs and checks Voltaro circuits and sketches without a window.\n\n"
                 "Commands:\n";
    for (const auto& [name, info] : commandRegistry()) {
        std::cout << "  " << info.usage << "\n      " << info.description << "\n";
    }
    std::cout << "\nOptions:\n"
                 "  -h, --help     print this help; 'voltaro-cli help COMMAND' or\n"
                 "                 'voltaro-cli COMMAND --help' prints one command's\n"
                 "  --version      print the version\n\n"
                 "FILE may be '-' for standard input; '--' ends the options.\n\n"
                 "Exit status: 0 done; 1 check found a compile error, an AI command failed, or\n"
                 "a verification with --exit-status failed; 2 bad arguments or an input that\n"
                 "cannot be read or used; 3 the command could not finish (out of memory, a\n"
                 "failed write, an internal error).\n";
}

void printCommandHelp(const voltaro::cli::CommandInfo& info) {
    std::cout << "usage: voltaro-cli " << info.usage << "\n\n" << info.description << "\n";
}

// The command being run, for the last-resort messages below (which must not allocate).
char runningCommand[64] = "";

// Writes straight to the descriptor, without a stream or a buffer. A write may take a part only:
// if 5 of the 11 bytes of "voltaro-cli" are taken, the next round sends the other 6. An
// interrupted write is tried again, and another error ends the attempt silently, as there is
// nowhere left to report it.
void writeRaw(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written <= 0 && errno != EINTR) return;
        if (written > 0) text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void reportCouldNotFinish(bool outOfMemory) {
    writeRaw("voltaro-cli");
    if (runningCommand[0] != '\0') {
        writeRaw(" ");
        writeRaw(runningCommand);
    }
    writeRaw(outOfMemory ? ": not enough memory to finish (the input is too large)\n"
                         : ": internal error\n");
}

// An exception that cannot be handled (out of memory while a destructor or another noexcept
// function runs) ends here instead of in abort(): one line and the documented status.
[[noreturn]] void onTerminate() {
    bool outOfMemory = false;
    // The pending exception's type can be learned only by throwing it again. There is none when
    // terminate was called for another reason, which then counts as an internal error.
    if (std::exception_ptr pending = std::current_exception()) {
        try {
            std::rethrow_exception(pending);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {
        }
    }
    // The _exit that follows runs no destructors and flushes no buffers, so output still held in a
    // stream's buffer is dropped.
    reportCouldNotFinish(outOfMemory);
    ::_exit(EXIT_COULD_NOT_FINISH);
}

// "--help" or "-h" among a command's options (not after "--").
bool asksForHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

// The output is checked before the status counts: an OutputFailed thrown here reaches main and
// replaces even a 0 with EXIT_COULD_NOT_FINISH.
int finish(int status) {
    voltaro::cli::checkOutput();
    return status;
}

int runCommand(const std::string& name, const std::vector<std::string>& args) {
    auto& registry = commandRegistry();
    if (name == "--version") {
        std::cout << "voltaro-cli " << voltaro::VOLTARO_VERSION << "\n";
        return finish(0);
    }
    // These names are tested before the registry, so a command registered as "help" would not be
    // reached. Arguments after --help or -h are ignored; the word help takes one command name.
    if (name == "--help" || name == "-h" || name == "help") {
        if (name != "help" || args.empty()) {
            printUsage();
            return finish(0);
        }
        auto it = registry.find(args.front());
        if (it == registry.end() || args.size() > 1) {
            std::cerr << "voltaro-cli help: "
                      << (args.size() > 1 ? "more than one COMMAND"
                                          : "unknown command '" + args.front() + "'")
                      << HELP_HINT << "\n";
            return 2;
        }
        printCommandHelp(it->second);
        return finish(0);
    }
    auto it = registry.find(name);
    if (it == registry.end()) {
        std::cerr << "voltaro-cli: unknown command '" << name << "'" << HELP_HINT << "\n";
        return 2;
    }
    // Help is answered before the command sees its arguments, so "run --help" works without a
    // FILE.
    if (asksForHelp(args)) {
        printCommandHelp(it->second);
        return finish(0);
    }
    return finish(it->second.run(args));
}

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate(onTerminate);
    if (argc < 2) {
        std::cerr << "voltaro-cli: missing COMMAND" << HELP_HINT << "\n";
        return 2;
    }
    const std::string name = argv[1];
    // At most 63 characters are copied. The array starts out zeroed and its last byte is not
    // touched, so a longer name is cut but still terminated.
    std::strncpy(runningCommand, argv[1], sizeof runningCommand - 1);
    // A failed allocation here lies outside the try and ends in onTerminate, which by now can name
    // the command.
    const std::vector<std::string> args(argv + 2, argv + argc);
    // Commands report their own errors; this is the last guard against a crash, and its
    // status is one of its own so that a script can tell it from a bad file.
    try {
        return runCommand(name, args);
    } catch (const voltaro::cli::OutputFailed& failure) {
        std::cerr << "voltaro-cli " << name << ": cannot write the output"
                  << (failure.error != 0 ? std::string(": ") + std::strerror(failure.error) : "")
                  << "\n";
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand before that one. It
        // reports through writeRaw because building a message could need memory again.
        reportCouldNotFinish(true);
    } catch (const std::exception& e) {
        std::cerr << "voltaro-cli " << name << ": internal error: " << e.what() << "\n";
    } catch (...) {
        reportCouldNotFinish(false);
    }
    return EXIT_COULD_NOT_FINISH;
}

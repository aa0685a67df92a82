#include <exception>
#include <iostream>
#include <new>

#include "cli_common.h"
#include "command_registry.h"

namespace voltaro::cli {

std::map<std::string, CommandInfo>& commandRegistry() {
    static std::map<std::string, CommandInfo> registry;
    return registry;
}

}  // namespace voltaro::cli

namespace {

void printUsage(std::ostream& out) {
    out << "usage: voltaro-cli COMMAND [ARGS]\n\ncommands:\n";
    for (const auto& [name, info] : voltaro::cli::commandRegistry()) {
        out << "  " << info.usage << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(std::cerr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(std::cout);
        return 0;
    }
    auto& registry = voltaro::cli::commandRegistry();
    auto it = registry.find(name);
    if (it == registry.end()) {
        std::cerr << "voltaro-cli: unknown command '" << name << "'\n";
        printUsage(std::cerr);
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // Commands report their own errors; this is the last guard against a crash, and its
    // status is one of its own so that a script can tell it from a bad file.
    try {
        return it->second.run(args);
    } catch (const std::bad_alloc&) {
        std::cerr << "voltaro-cli " << name
                  << ": not enough memory to finish (the input is too large)\n";
    } catch (const std::exception& e) {
        std::cerr << "voltaro-cli " << name << ": internal error: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "voltaro-cli " << name << ": internal error\n";
    }
    std::cout.flush();
    return voltaro::cli::EXIT_COULD_NOT_FINISH;
}

/*
 * Writes shell completion scripts from the command registry, so a registered command is completed
 * without a list kept here. optionsOf reads the options out of each command's usage line, and
 * printBash and printZsh put them into a shell function on standard output. The usage text is
 * therefore input as well as help: its spelling decides which options are offered and which take a
 * value. A printed script is a snapshot and must be made again when commands change.
 */
#include <iostream>

#include "cli_common.h"
#include "command_registry.h"

namespace voltaro::cli {

namespace {

constexpr const char* COMPLETION_USAGE = "completion bash|zsh";

// A command's options as its usage line shows them: "--ms N" takes a value, "--trace" none.
struct UsageOption {
    std::string name;
    std::string value;  // empty for a flag
};

// Strips usage notation wherever it stands in the token: "[--circuit" becomes "--circuit" and
// "ID_OR_NAME]" becomes "ID_OR_NAME".
std::string withoutMarks(std::string token) {
    std::string kept;
    for (char c : token) {
        if (c != '[' && c != ']' && c != '|' && c != '.') kept += c;
    }
    return kept;
}

// The = lets T=TEXT count as a value name. Empty text is refused first, since the loop would
// accept it.
bool isPlaceholder(const std::string& token) {
    if (token.empty()) return false;
    for (char c : token) {
        if (!((c >= 'A' && c <= 'Z') || c == '_' || c == '=')) return false;
    }
    return true;
}

// For "solve FILE [--circuit ID_OR_NAME]" this gives --circuit with the value ID_OR_NAME, then
// --help; words without leading dashes are passed over.
std::vector<UsageOption> optionsOf(const std::string& usage) {
    std::vector<std::string> tokens;
    std::string token;
    // The added space ends the last token, which would otherwise never be stored.
    for (char c : usage + " ") {
        if (c == ' ') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    std::vector<UsageOption> options;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string name = withoutMarks(tokens[i]);
        if (name.rfind("--", 0) != 0) continue;
        UsageOption option{name, ""};
        // A bracket closing right after the name marks a flag: in "[--trace] FILE" the FILE is an
        // argument of the command, not the value of --trace.
        const bool closed = tokens[i].back() == ']';
        if (!closed && i + 1 < tokens.size() && isPlaceholder(withoutMarks(tokens[i + 1]))) {
            option.value = withoutMarks(tokens[i + 1]);
        }
        options.push_back(option);
    }
    // Added by hand, so even a command whose usage shows no options offers one.
    options.push_back({"--help", ""});
    return options;
}

std::string commandNames() {
    std::string names;
    for (const auto& [name, info] : commandRegistry()) names += (names.empty() ? "" : " ") + name;
    return names;
}

// A piece of a zsh completion argument: the characters that separate its fields (colon, brackets)
// are escaped with a backslash, so that the piece stays one field.
std::string zshField(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        // The backslash is escaped too, or one in the text would act on the character after it.
        if (c == ':' || c == '[' || c == ']' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Single quotes for a zsh word: a quote inside is closed, escaped and reopened.
std::string zshQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The first word completes to a command; later words complete to that command's options if they
// start with a dash, else to file names. Names go into the script unescaped, so commands and
// options must be plain shell words.
void printBash() {
    std::cout << "# bash completion for voltaro-cli, made by 'voltaro-cli completion bash'\n"
                 "_voltaro_cli() {\n"
                 "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
                 "    local commands='"
              << commandNames()
              << "'\n"
                 "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
                 "        COMPREPLY=($(compgen -W \"$commands help --help --version\" -- "
                 "\"$cur\"))\n"
                 "        return\n"
                 "    fi\n"
                 "    local options=''\n"
                 "    case ${COMP_WORDS[1]} in\n"
                 "        help) COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\")); return ;;\n";
    for (const auto& [name, info] : commandRegistry()) {
        std::string names;
        for (const UsageOption& option : optionsOf(info.usage)) {
            names += (names.empty() ? "" : " ") + option.name;
        }
        std::cout << "        " << name << ") options='" << names << "'";
        // This command takes a shell name, so its branch answers and returns before the file names
        // are reached.
        if (name == "completion") {
            std::cout << "; COMPREPLY=($(compgen -W 'bash zsh' -- \"$cur\")); return";
        }
        std::cout << " ;;\n";
    }
    std::cout << "    esac\n"
                 "    if [[ $cur == -* ]]; then\n"
                 "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
                 "    else\n"
                 "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                 "    fi\n"
                 "}\n"
                 "complete -o filenames -o bashdefault -F _voltaro_cli voltaro-cli\n";
}

// The script shifts words and lowers CURRENT together, so that _arguments sees the command as the
// first word and counts positions from there.
void printZsh() {
    std::cout << "#compdef voltaro-cli\n"
                 "# zsh completion for voltaro-cli, made by 'voltaro-cli completion zsh'\n"
                 "_voltaro_cli() {\n"
                 "    local -a commands\n"
                 "    commands=(\n";
    for (const auto& [name, info] : commandRegistry()) {
        // Only the name is escaped: the first bare colon must be the one added here, and what
        // follows it is the description.
        std::cout << "        " << zshQuoted(zshField(name) + ":" + info.description) << "\n";
    }
    std::cout << "    )\n"
                 "    if (( CURRENT == 2 )); then\n"
                 "        _describe -t commands 'voltaro-cli command' commands\n"
                 "        _arguments '--help[print the help]' '--version[print the version]'\n"
                 "        return\n"
                 "    fi\n"
                 "    local command=$words[2]\n"
                 "    shift words\n"
                 "    (( CURRENT-- ))\n"
                 "    case $command in\n"
                 "        help) _describe -t commands 'voltaro-cli command' commands ;;\n";
    for (const auto& [name, info] : commandRegistry()) {
        std::cout << "        " << name << ") _arguments";
        for (const UsageOption& option : optionsOf(info.usage)) {
            // The leading * lets an option be repeated, and the final space is an action that
            // offers no matches for the value. --circuit becomes *--circuit[circuit]:ID_OR_NAME:
            // with that space at the end.
            std::string argument = "*" + option.name + "[" + zshField(option.name.substr(2)) + "]";
            if (!option.value.empty()) argument += ":" + zshField(option.value) + ": ";
            std::cout << " " << zshQuoted(argument);
        }
        std::cout << (name == "completion" ? " ':shell:(bash zsh)'" : " '*:file:_files'")
                  << " ;;\n";
    }
    std::cout << "    esac\n"
                 "}\n"
                 "_voltaro_cli \"$@\"\n";
}

int runCompletion(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {});
    if (parsed.error.empty()) parsed.error = requireOneFile(parsed, "SHELL");
    // Looks at the shell name only once requireOneFile has found exactly one argument; front() on
    // an empty vector is undefined.
    if (parsed.error.empty() && parsed.positional.front() != "bash" &&
        parsed.positional.front() != "zsh") {
        parsed.error = "no completion for the shell '" + parsed.positional.front() + "'";
    }
    if (!parsed.error.empty()) return usageError("completion", COMPLETION_USAGE, parsed.error);
    if (parsed.positional.front() == "bash") {
        printBash();
    } else {
        printZsh();
    }
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("completion", COMPLETION_USAGE,
                    "Prints a shell completion script for bash or zsh (commands and options).",
                    runCompletion);

}  // namespace voltaro::cli

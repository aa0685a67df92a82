// The habits every command keeps: --version, help, "-" for standard input, "--" ending the
// options, one line on standard error for every failure, and a checked write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli_test_files.h"
#include "process_runner.h"
#include "voltaro_version.h"

namespace voltaro {
namespace {

using testing::dataFile;
using testing::linesOf;
using testing::runCli;
using testing::runShell;
using testing::ScratchFolder;

const std::string PROJECT = dataFile("solve_project.json");
const std::string RUN_PROJECT = dataFile("run_project.json");

struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // what standard output starts with
    std::string err;  // what the one line on standard error holds; empty: nothing is printed
};

void expectCase(const Case& c) {
    std::string line;
    for (const auto& arg : c.args) line += " " + arg;
    SCOPED_TRACE("voltaro-cli" + line);
    const auto output = runCli(c.args);
    EXPECT_EQ(output.status, c.status) << output.err;
    EXPECT_EQ(output.out.substr(0, c.out.size()), c.out);
    if (c.err.empty()) {
        EXPECT_EQ(output.err, "");
    } else {
        ASSERT_EQ(linesOf(output.err).size(), 1u) << output.err;
        EXPECT_NE(output.err.find(c.err), std::string::npos) << output.err;
    }
}

TEST(CliConventions, VersionHelpAndUsageErrors) {
    ScratchFolder scratch;
    const std::string folder = scratch.path();
    const Case cases[] = {
        {{"--version"}, 0, std::string("voltaro-cli ") + VOLTARO_VERSION + "\n", ""},
        {{"--help"}, 0, "Usage: voltaro-cli COMMAND [ARGS]\n", ""},
        {{"help"}, 0, "Usage: voltaro-cli COMMAND [ARGS]\n", ""},
        {{"help", "solve"},
         0,
         "usage: voltaro-cli solve FILE [--circuit ID_OR_NAME]\n\nSolves",
         ""},
        {{"solve", "--help"}, 0, "usage: voltaro-cli solve FILE", ""},
        {{"run", PROJECT, "-h"}, 0, "usage: voltaro-cli run FILE", ""},
        {{"verify-all", "--help"}, 0, "usage: voltaro-cli verify-all DIR CHALLENGE.json", ""},
        // After "--" a --help is a file name like any other.
        {{"solve", "--", "--help"}, 2, "", "voltaro-cli: --help: cannot open the file"},
        {{"solve", "--", "--circuit"}, 2, "", "--circuit: cannot open the file"},
        {{}, 2, "", "voltaro-cli: missing COMMAND"},
        {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
        {{"help", "frobnicate"}, 2, "", "unknown command 'frobnicate'"},
        {{"solve"}, 2, "", "voltaro-cli solve: missing FILE (usage: voltaro-cli solve FILE"},
        {{"solve", PROJECT, "--bogus"}, 2, "", "unknown option --bogus"},
        {{"run", PROJECT, "--trace", "--csv"}, 2, "", "--trace and --csv cannot be combined"},
        {{"sketch", "a.ino", "--pin", "D2"}, 2, "", "--pin needs LABEL=NUMBER"},
        {{"verify", PROJECT}, 2, "", "missing FILE or CHALLENGE.json"},
        {{"verify", "-", "-"}, 2, "", "standard input can be only one of"},
        {{"completion", "fish"}, 2, "", "no completion for the shell 'fish'"},
        {{"solve", folder}, 2, "", "is a folder, not a file"},
        // A folder is refused before anything is sent, as an unreadable file is.
        {{"photo", folder}, 2, "", "is a folder, not a file"},
        {{"photo", folder + "/missing.png"}, 2, "", "cannot open the file"},
    };
    for (const Case& c : cases) expectCase(c);
}

TEST(CliConventions, DashReadsStandardInputWhereverAFileIsRead) {
    const auto fromFile = runCli({"solve", PROJECT, "--circuit", "Loop"});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    const auto fromStdin =
        runShell("\"$CLI\" solve - --circuit Loop < " + testing::shellQuoted(PROJECT));
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, fromFile.out);

    const auto checked =
        runShell("printf 'void setup() {}\\nvoid loop() {}\\n' | \"$CLI\" check -");
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out, "ok\n");

    const auto bad = runShell("echo '{' | \"$CLI\" summarize -");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(linesOf(bad.err).size(), 1u) << bad.err;
    EXPECT_NE(bad.err.find("voltaro-cli: standard input: not a JSON file"), std::string::npos)
        << bad.err;
}

TEST(CliConventions, AFailedWriteIsOneLineAndStatusThree) {
    ScratchFolder scratch;
    const std::string sketch = scratch.write("blink.ino",
                                             "void setup() { Serial.begin(9600); }\n"
                                             "void loop() { Serial.println(1); delay(100); }\n");
    const std::vector<std::vector<std::string>> commands = {
        {"solve", PROJECT},
        {"run", RUN_PROJECT, "--csv"},
        {"run", RUN_PROJECT, "--trace", "--ms", "100000"},
        {"run", RUN_PROJECT, "--events"},
        {"summarize", PROJECT},
        {"diagnose", PROJECT},
        {"check", sketch},
        {"sketch", sketch, "--ms", "5000"},
        {"--version"},
        {"help", "run"},
        {"completion", "bash"},
    };
    for (const auto& args : commands) {
        std::string line = "\"$CLI\"";
        for (const auto& arg : args) line += " " + testing::shellQuoted(arg);
        SCOPED_TRACE(line);
        const auto output = runShell(line + " > /dev/full");
        EXPECT_EQ(output.status, 3) << output.err;
        ASSERT_EQ(linesOf(output.err).size(), 1u) << output.err;
        EXPECT_NE(output.err.find("cannot write the output"), std::string::npos) << output.err;
    }
}

TEST(CliConventions, BashCompletionListsCommandsAndTheirOptions) {
    if (runShell("command -v bash").status != 0) GTEST_SKIP() << "bash is not installed";
    auto complete = [](const std::string& words) {
        return runShell("bash -c 'source <(\"$0\" completion bash); COMP_WORDS=(" + words +
                        "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _voltaro_cli; "
                        "echo \"${COMPREPLY[*]}\"' \"$CLI\"")
            .out;
    };
    EXPECT_EQ(complete("voltaro-cli ver"), "verify verify-all\n");
    EXPECT_EQ(complete("voltaro-cli run --c"), "--circuit --csv\n");
    EXPECT_EQ(complete("voltaro-cli sketch x.ino --p"), "--pin --pulse\n");
    EXPECT_EQ(complete("voltaro-cli verify a b --"), "--circuit --lenient --exit-status --help\n");
    EXPECT_EQ(complete("voltaro-cli help su"), "summarize\n");
}

// Drives an interactive zsh in a pseudo-terminal: the completion script is installed as a
// completion function, the words are typed, and zsh's own list of choices is printed. Keys are
// typed only once the prompt ":ok:" shows, that is once the line editor reads raw keys: typed
// earlier, the terminal takes them as a plain line. The markers are typed with quotes inside,
// so only their output, never the echo of the typed line, matches what is waited for.
constexpr const char* ZSH_LISTER = R"(zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PS1=':o''k:'; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D; bindkey '^T' list-choices; print -r -- __REA''DY__"
zpty -r z out '*__READY__*:ok:*'
zpty -n -w z "$2"$'\C-t\C-u'"print -r -- __DO''NE__"$'\n'
zpty -r z out '*__DONE__*:ok:*'
print -r -- "$out"
zpty -d z
)";

constexpr std::string_view ZSH_PROMPT = ":ok:";

// The choices zsh listed for the typed words: the names on the lines it printed between its
// echo of the words and the redrawn line, descriptions (after "--") left out.
std::vector<std::string> zshChoices(const std::string& output, const std::string& typed) {
    std::string plain;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\x1b') {
            ++i;
            if (i < output.size() && output[i] == '[') {
                while (i + 1 < output.size() &&
                       !std::isalpha(static_cast<unsigned char>(output[i + 1])))
                    ++i;
                ++i;
            }
        } else if (output[i] == '\b') {
            if (!plain.empty() && plain.back() != '\n') plain.pop_back();
        } else if (output[i] == '\r' || output[i] == '\n') {
            plain += '\n';
        } else if (static_cast<unsigned char>(output[i]) >= ' ') {
            plain += output[i];  // the bell and other control characters are left out
        }
    }
    std::vector<std::string> choices;
    int echoes = 0;
    for (std::string line : linesOf(plain)) {
        if (line.rfind(ZSH_PROMPT, 0) == 0) line.erase(0, ZSH_PROMPT.size());
        if (line == typed || line + " " == typed) {
            if (++echoes == 2) break;
            continue;
        }
        if (echoes != 1) continue;
        std::stringstream words(line);
        for (std::string word; words >> word && word != "--";) choices.push_back(word);
    }
    std::sort(choices.begin(), choices.end());
    return choices;
}

TEST(CliConventions, ZshCompletionListsCommandsAndTheirOptions) {
    const auto script = runCli({"completion", "zsh"});
    ASSERT_EQ(script.status, 0) << script.err;
    EXPECT_EQ(script.out.rfind("#compdef voltaro-cli\n", 0), 0u);
    if (runShell("command -v zsh").status != 0) GTEST_SKIP() << "zsh is not installed";
    ScratchFolder folder;
    const std::string function = folder.write("_voltaro-cli", script.out);
    const std::string lister = folder.write("list-choices.zsh", ZSH_LISTER);
    const std::string dir = std::filesystem::path(function).parent_path().string();
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"voltaro-cli ver", {"verify", "verify-all"}},
        {"voltaro-cli run --c", {"--circuit", "--csv"}},
        {"voltaro-cli sketch x.ino --p", {"--pin", "--pulse"}},
        {"voltaro-cli verify a b --e", {"--exit-status"}},
        {"voltaro-cli help su", {"summarize"}},
        {"voltaro-cli completion ", {"bash", "zsh"}},
        {"voltaro-cli --v", {"--version"}},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed);
        const auto listed = runShell("timeout 30 zsh -f " + testing::shellQuoted(lister) + " " +
                                     testing::shellQuoted(dir) + " " + testing::shellQuoted(typed));
        ASSERT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(zshChoices(listed.out, typed), expected) << listed.out;
    }
}

}  // namespace
}  // namespace voltaro

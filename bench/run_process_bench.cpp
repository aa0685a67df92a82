// `voltaro-cli run` as a whole process on generated ladders of 10,000, 20,000 and 40,000
// parts, once with the default output and once with --csv (a few ticks each): start-up and the
// readings table must grow linearly with the part count, so each doubling should take about
// twice as long, not four times.
//
//   run_process_bench [CLI]     default: the built voltaro-cli

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "analysis_circuits.h"
#include "model/files/project_file.h"

namespace {

// Seconds of one run, standard output read to the end; negative when the run failed.
double runOnce(const std::string& cli, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv{const_cast<char*>(cli.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(cli.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    char buffer[65536];
    std::size_t bytes = 0;
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) bytes += n;
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && bytes > 0 ? seconds : -1;
}

double medianOf(const std::string& cli, const std::vector<std::string>& args, int runs) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) seconds.push_back(runOnce(cli, args));
    if (std::any_of(seconds.begin(), seconds.end(), [](double s) { return s < 0; })) return -1;
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

std::string writeLadder(int parts) {
    voltaro::ProjectExport project;
    project.name = "Ladder";
    project.circuits.push_back({"ladder", "Ladder", voltaro::bench::ladderCircuit(parts)});
    project.activeCircuitId = "ladder";
    char path[] = "/tmp/voltaro-run-ladder-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::exit(1);
    close(fd);
    std::ofstream(path) << voltaro::serializeProjectExport(project);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cli = argc > 1 ? argv[1] : VOLTARO_CLI_PATH;
    const int sizes[] = {10000, 20000, 40000};
    std::vector<std::string> files;
    for (int parts : sizes) files.push_back(writeLadder(parts));
    int failures = 0;
    for (const bool csv : {false, true}) {
        double previous = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::vector<std::string> args{"run", files[i], "--ms", "300"};
            if (csv) args.push_back("--csv");
            const double seconds = medianOf(cli, args, 5);
            if (seconds < 0) {
                std::fprintf(stderr, "run_process_bench: %s run failed on %d parts\n", cli.c_str(),
                             sizes[i]);
                ++failures;
                continue;
            }
            std::printf("voltaro-cli run%s, %d-part ladder, 4 ticks: median of 5 %.3f s",
                        csv ? " --csv" : "", sizes[i], seconds);
            if (previous > 0)
                std::printf(" (%.2fx the half size; linear is 2x)", seconds / previous);
            std::printf("\n");
            previous = seconds;
        }
    }
    for (const std::string& file : files) std::remove(file.c_str());
    return failures == 0 ? 0 : 1;
}

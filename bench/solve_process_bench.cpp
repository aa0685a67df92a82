// `voltaro-cli solve` as a whole process on a generated ladder: wall time and peak resident
// memory, as a user who imports a large file meets them. Budget for 10,000 parts: 0.1 s and
// 120 MB.
//
//   solve_process_bench [PARTS [CLI]]     defaults: 10000 and the built voltaro-cli

#include <fcntl.h>
#include <sys/resource.h>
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

struct Run {
    double seconds = 0;
    double peakMegabytes = 0;
    bool converged = false;
};

// One run with standard output read back, so that a failed solve is not timed as a fast one.
Run runSolve(const std::string& cli, const std::string& file) {
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(cli.c_str(), cli.c_str(), "solve", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.converged = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                    output.find("\"converged\":true") != std::string::npos;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int parts = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string cli = argc > 2 ? argv[2] : VOLTARO_CLI_PATH;

    voltaro::ProjectExport project;
    project.name = "Ladder";
    project.circuits.push_back({"ladder", "Ladder", voltaro::bench::ladderCircuit(parts)});
    project.activeCircuitId = "ladder";
    char path[] = "/tmp/voltaro-ladder-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 1;
    close(fd);
    std::ofstream(path) << voltaro::serializeProjectExport(project);

    std::vector<Run> runs;
    for (int i = 0; i < 7; ++i) runs.push_back(runSolve(cli, path));
    std::remove(path);
    if (!std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.converged; })) {
        std::fprintf(stderr, "solve_process_bench: %s did not solve the ladder\n", cli.c_str());
        return 1;
    }
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    double peak = 0;
    for (const Run& r : runs) peak = std::max(peak, r.peakMegabytes);
    std::printf(
        "voltaro-cli solve, %zu-part ladder, 7 runs: median %.3f s (fastest %.3f s), "
        "peak RSS %.1f MB; budget 0.1 s and 120 MB\n",
        project.circuits.front().circuit.components->size(), runs[3].seconds, runs[0].seconds,
        peak);
    return 0;
}

// voltaro-backend: serves the assistant's six endpoints, offline or through a model server.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUrl>

#include "backend/backend_config.h"
#include "backend/backend_server.h"
#include "backend/llm_provider.h"
#include "voltaro_version.h"

namespace {

int signalPipe[2] = {-1, -1};

// How long the requests in flight at a stop have to get their answers; the rest get 503.
constexpr std::chrono::seconds SHUTDOWN_GRACE{5};

// Only a write is safe in a signal handler; the event loop reads it and quits.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

std::optional<std::string> environmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Each connection takes a descriptor; the soft limit (often 1,024) would end the service long
// before the connection caps do.
void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

void logLine(const std::string& line) {
    std::cerr << line << std::endl;
}

// The model server as it may be shown: scheme, host and port only, never a path or query
// that could carry a secret.
std::string shownServer(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    return parsed
        .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                  QUrl::RemoveFragment)
        .toString()
        .toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace voltaro::backend;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << BACKEND_USAGE;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "voltaro-backend " << voltaro::VOLTARO_VERSION << "\n";
            return std::cout.flush() ? 0 : 1;
        }
    }
    auto config = readBackendConfig(args, environmentValue);
    if (!config) {
        std::cerr << "voltaro-backend: " << config.error()
                  << " (voltaro-backend --help lists the options)\n";
        return 2;
    }

    raiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::cerr << "voltaro-backend: cannot set up signal handling\n";
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] auto got = ::read(signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    std::shared_ptr<const AiProvider> provider;
    std::string described = "offline: no language model";
    if (config->llm) {
        described = "llm: " + shownServer(config->llm->url) +
                    (config->llm->model.empty() ? "" : " model " + config->llm->model);
        provider = makeLlmProvider(*config->llm, logLine);
    } else {
        provider = makeOfflineProvider();
    }
    ServerOptions options = config->server;
    options.log = logLine;
    BackendServer server(provider, options);
    auto port = server.listen();
    if (!port) {
        std::cerr << "voltaro-backend: " << port.error() << "\n";
        return 1;
    }
    const bool v6 = options.host.find(':') != std::string::npos;
    logLine("voltaro-backend: listening on http://" +
            (v6 ? "[" + options.host + "]" : options.host) + ":" + std::to_string(port.value()) +
            " (" + described + ")");

    const int status = app.exec();
    logLine("voltaro-backend: stopping");
    const bool finished = server.shutDown(SHUTDOWN_GRACE);
    logLine("voltaro-backend: stopped");
    // Every request taken has had its answer; model requests still running are not waited for.
    if (!finished) std::_Exit(status);
    server.close();
    return status;
}

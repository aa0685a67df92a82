// The voltaro-backend program itself: its configuration, start-up line and clean shutdown.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <QProcess>
#include <QTimer>

#include "backend/backend_config.h"
#include "backend_fixture.h"

namespace voltaro::backend::testing {

namespace {

// Checks the configuration reader inside the test process and the backend program as a child
// process. The reader tests pass arguments plus a lookup over a copied map, so the real
// environment plays no part in them. The process tests start the program, learn its port from
// standard error, send requests or a signal, and then judge exit code and log. Text once read from
// standard error is gone from the pipe, so a test that needs the whole log must join the earlier
// part with the later one.
EnvironmentLookup environmentOf(std::map<std::string, std::string> values) {
    return [values](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace

TEST(BackendConfig, OfflineByDefaultAndLlmWhenAModelServerIsNamed) {
    auto plain = readBackendConfig({}, environmentOf({}));
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_FALSE(plain->llm);
    EXPECT_EQ(plain->server.host, "127.0.0.1");
    EXPECT_EQ(plain->server.port, 8787);

    // The process id in the name keeps test programs running at the same time from sharing a key
    // file.
    const auto keyFile =
        std::filesystem::temp_directory_path() / ("voltaro-key-" + std::to_string(::getpid()));
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // reader opens the file. The blanks and newline around the key must be trimmed away to meet
    // the expected value below.
    std::ofstream(keyFile) << "  sk-from-file-999\n";
    auto llm = readBackendConfig({"--listen", "[::1]:9000", "--rate-per-minute", "120"},
                                 environmentOf({{"VOLTARO_LLM_URL", " http://127.0.0.1:11434/v1 "},
                                                {"VOLTARO_LLM_MODEL", "llama3"},
                                                {"VOLTARO_LLM_API_KEY_FILE", keyFile.string()},
                                                {"VOLTARO_LLM_TIMEOUT_SECONDS", "5"}}));
    // Removed before the first assertion, because a failing ASSERT returns from the test at once
    // and would leave the key file behind.
    std::filesystem::remove(keyFile);
    ASSERT_TRUE(llm) << llm.error();
    EXPECT_EQ(llm->server.host, "::1");
    EXPECT_EQ(llm->server.port, 9000);
    EXPECT_DOUBLE_EQ(llm->server.rateLimit.burst, 120);
    // 120 requests per minute divided by 60 seconds gives 2 tokens per second, while the burst
    // stays at the full 120.
    EXPECT_DOUBLE_EQ(llm->server.rateLimit.tokensPerSecond, 2);
    ASSERT_TRUE(llm->llm);
    EXPECT_EQ(llm->llm->url, "http://127.0.0.1:11434/v1");
    EXPECT_EQ(llm->llm->model, "llama3");
    EXPECT_EQ(llm->llm->apiKey, "sk-from-file-999");
    EXPECT_EQ(llm->llm->timeoutMs, 5000);

    // The key in the variable wins over the file.
    auto direct = readBackendConfig({}, environmentOf({{"VOLTARO_LLM_URL", "https://x.test/v1"},
                                                       {"VOLTARO_LLM_API_KEY", "sk-direct"},
                                                       {"VOLTARO_LLM_API_KEY_FILE", "/nope"}}));
    // Success here also shows that the named file is not needed once the variable holds a key; an
    // unreadable key file alone is refused below.
    ASSERT_TRUE(direct) << direct.error();
    EXPECT_EQ(direct->llm->apiKey, "sk-direct");

    // Each row pairs arguments with variables and has one fault, such as a port above 65535, an
    // option without its value, a rate of zero or a timeout that is not a number.
    const std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>>
        refused = {
            {{"--listen", "8787"}, {}},
            {{"--listen", "127.0.0.1:70000"}, {}},
            {{"--listen"}, {}},
            {{"--rate-per-minute", "0"}, {}},
            {{"--verbose"}, {}},
            {{}, {{"VOLTARO_LLM_URL", "ftp://x"}}},
            {{}, {{"VOLTARO_LLM_URL", "http://x"}, {"VOLTARO_LLM_API_KEY_FILE", "/no/such/key"}}},
            {{}, {{"VOLTARO_LLM_URL", "http://x"}, {"VOLTARO_LLM_TIMEOUT_SECONDS", "soon"}}},
        };
    for (const auto& [args, environment] : refused) {
        // The label falls back to a fixed word for rows without arguments, where args[0] would
        // read past the end of an empty vector.
        EXPECT_FALSE(readBackendConfig(args, environmentOf(environment)))
            << (args.empty() ? "environment" : args[0]);
    }
}

TEST(BackendProcess, StartsServesAndStopsCleanlyOnSigtermAndSigint) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess backend;
        QByteArray err;
        // A port of 0 means the program did not come up. The output read while waiting for the
        // port stays in err and is needed again for the log checks.
        const int port = startBackendProgram(backend, err);
        ASSERT_NE(port, 0) << err.toStdString();
        EXPECT_TRUE(err.contains("(offline")) << err.toStdString();

        HttpAnswer answer =
            sendRequest(port, "/api/ai/narrate", R"({"events": [], "circuitSummary": ""})");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body.value("narration", ""), "Nothing has changed since the last update.");

        ::kill(static_cast<pid_t>(backend.processId()), signal);
        ASSERT_TRUE(backend.waitForFinished(10000));
        // A process killed by the signal's default action would count as CrashExit, so NormalExit
        // shows that the program handled the signal and returned by itself.
        EXPECT_EQ(backend.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(backend.exitCode(), 0);
        const std::string rest = (err + backend.readAllStandardError()).toStdString();
        EXPECT_NE(rest.find("POST /api/ai/narrate 200"), std::string::npos) << rest;
        EXPECT_NE(rest.find("voltaro-backend: stopped"), std::string::npos) << rest;
    }
}

TEST(BackendProcess, RefusesABadConfigurationWithoutShowingTheKey) {
    QProcess backend;
    // Starts from a copy of the current environment, since a set holding just the two variables
    // would take away whatever else the program needs to start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VOLTARO_LLM_URL", "not-a-url");
    environment.insert("VOLTARO_LLM_API_KEY", "sk-never-shown-31337");
    backend.setProcessEnvironment(environment);
    backend.start(VOLTARO_BACKEND_PATH, {});
    ASSERT_TRUE(backend.waitForFinished(10000));
    EXPECT_EQ(backend.exitCode(), 2);
    const QByteArray err = backend.readAllStandardError();
    EXPECT_TRUE(err.contains("VOLTARO_LLM_URL must start with http://")) << err.toStdString();
    // Looks for the front of the key only, so a message with a shortened key would fail too.
    EXPECT_FALSE(err.contains("sk-never-shown"));
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();

    // A usage error is one line too, and says where the options are listed.
    QProcess unknown;
    unknown.start(VOLTARO_BACKEND_PATH, {"--verbose"});
    ASSERT_TRUE(unknown.waitForFinished(10000));
    EXPECT_EQ(unknown.exitCode(), 2);
    const QByteArray usage = unknown.readAllStandardError();
    EXPECT_EQ(usage.count('\n'), 1) << usage.toStdString();
    EXPECT_TRUE(usage.contains("--help")) << usage.toStdString();
}

TEST(BackendProcess, ASigtermAnswersEveryRequestInFlightBeforeItExits) {
    FakeModelServer model;
    // At 7 seconds the model is far slower than the stop signal at 1.5 seconds, so a 503 cannot be
    // a late model answer.
    model.script({[](const SeenRequest&) {
        std::this_thread::sleep_for(std::chrono::seconds(7));
        return modelSays("late");
    }});
    QProcess backend;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VOLTARO_LLM_URL", QString::fromStdString(model.url()));
    backend.setProcessEnvironment(environment);
    // waitForReadyRead watches the current read channel, which is standard output by default;
    // without this line the loop below would not wake for the log.
    backend.setReadChannel(QProcess::StandardError);
    backend.start(VOLTARO_BACKEND_PATH, {"--listen", "127.0.0.1:0"});
    ASSERT_TRUE(backend.waitForStarted(10000));
    QByteArray err;
    // The line may arrive in pieces, so they are collected until it shows up. A timeout or the end
    // of the program also ends the loop.
    while (!err.contains("listening on") && backend.waitForReadyRead(10000)) {
        err += backend.readAllStandardError();
    }
    const QByteArray marker = "listening on http://127.0.0.1:";
    const int port = err.mid(err.indexOf(marker) + marker.size()).split(' ').front().toInt();
    ASSERT_NE(port, 0) << err.toStdString();

    constexpr int CLIENTS = 6;  // the client's connections to one host, all in flight at once
    const QByteArray chatBody =
        R"({"messages":[{"role":"user","content":"Hi"}],"circuitSummary":""})";
    std::vector<std::pair<std::string, QByteArray>> requests(CLIENTS, {"/api/ai/chat", chatBody});
    // The stop comes while every chat waits on the slow model.
    QTimer::singleShot(1500,
                       [&backend] { ::kill(static_cast<pid_t>(backend.processId()), SIGTERM); });
    // The timer fires from this thread's event loop, so the signal goes out while this call waits
    // for its answers.
    const std::vector<HttpAnswer> answers = sendTogether(port, requests);
    int refused = 0;
    for (const HttpAnswer& answer : answers) {
        EXPECT_EQ(answer.status, 503) << answer.raw.toStdString();
        refused += answer.body.value("error", "") == "shutting_down";
    }
    EXPECT_EQ(refused, CLIENTS);
    // It may have ended already while the answers were read.
    if (backend.state() != QProcess::NotRunning) {
        // waitForFinished returns false for a process that has already ended, which is why the
        // state is checked first.
        ASSERT_TRUE(backend.waitForFinished(20000));
    }
    EXPECT_EQ(backend.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(backend.exitCode(), 0);
    const QByteArray log = err + backend.readAllStandardError();
    EXPECT_EQ(log.count("POST /api/ai/chat 503"), CLIENTS) << log.toStdString();
    EXPECT_EQ(log.count("POST /api/ai/chat 200"), 0) << log.toStdString();
}

}  // namespace voltaro::backend::testing

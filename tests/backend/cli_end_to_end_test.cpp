// voltaro-cli's AI commands against the voltaro-backend program, offline: the same client
// and the same answers the window gets.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <QProcess>

#include "backend_fixture.h"

namespace voltaro::backend::testing {

namespace {

// Runs the command-line program as a child process against a backend process started anew for each
// test. The fixture holds the backend and its port, and runCli hands that port to the client
// through an environment variable and collects exit code and output. A status of -1 means the
// client did not finish, so checks for 0 or 1 also catch a hang. Commands can be chained through
// files: the challenge one run prints is saved and given to the next.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

CliRun runCli(int port, const QStringList& args) {
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VOLTARO_API_BASE_URL", "http://127.0.0.1:" + QString::number(port));
    cli.setProcessEnvironment(environment);
    cli.start(VOLTARO_CLI_PATH, args);
    CliRun run;
    // Reached when the client did not start or ran past 30 seconds; the status stays -1 and the
    // output empty. The QProcess destructor then kills a client that is still running.
    if (!cli.waitForFinished(30000)) return run;
    run.status = cli.exitCode();
    run.out = cli.readAllStandardOutput().toStdString();
    run.err = cli.readAllStandardError().toStdString();
    return run;
}

QString dataFile(const char* name) {
    return QString(VOLTARO_TEST_DATA_DIR) + "/" + name;
}

// The search goes on one character after each hit, so overlapping hits count separately: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

class CliAgainstBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = startBackendProgram(backend_, startupLog_);
        ASSERT_NE(port_, 0) << startupLog_.toStdString();
    }
    void TearDown() override {
        // Asks the backend to stop and waits, so it is normally gone before its QProcess is
        // destroyed. GoogleTest calls this even after a failed SetUp.
        backend_.terminate();
        backend_.waitForFinished(10000);
    }
    // Writes the file and remembers it for deletion. The stream closes within its statement, so a
    // client started afterwards reads the full text. Using one name twice in a test overwrites the
    // first file.
    std::filesystem::path temporary(const std::string& name, const std::string& text) {
        auto path = std::filesystem::temp_directory_path() /
                    ("voltaro-e2e-" + std::to_string(::getpid()) + "-" + name);
        std::ofstream(path) << text;
        files_.push_back(path);
        return path;
    }
    // Deleting here covers tests that stopped at a failed ASSERT, because the fixture is destroyed
    // in that case too.
    ~CliAgainstBackend() override {
        for (const auto& path : files_) std::filesystem::remove(path);
    }

    QProcess backend_;
    QByteArray startupLog_;
    int port_ = 0;
    std::vector<std::filesystem::path> files_;
};

}  // namespace

TEST_F(CliAgainstBackend, ExplainGivesEveryFindingInPlainWords) {
    CliRun run = runCli(port_, {"explain", dataFile("diagnose_faults.json")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("The checks found 5 things to look at"), std::string::npos) << run.out;
    EXPECT_EQ(count(run.out, "Fix: "), 5u) << run.out;
    EXPECT_NE(run.out.find("Error: battery is short-circuited"), std::string::npos);
    EXPECT_NE(run.out.find("The short across Battery 2 (9 V)"), std::string::npos);
    // The numbers are (5 - 1.8) V / 0.015 A = 213.3 Ω, shown without decimals.
    EXPECT_NE(run.out.find("(5 V - 1.8 V) / 15 mA = 213 Ω"), std::string::npos);
    EXPECT_EQ(run.out.find("What it means"), std::string::npos);
}

TEST_F(CliAgainstBackend, ReviewChallengeAndVerifyWorkWithNoModel) {
    CliRun review = runCli(
        port_,
        {"review", QString::fromStdString(
                       temporary("broken.ino", "void loop() {\n  int x = 1 y;\n}\n").string())});
    ASSERT_EQ(review.status, 0) << review.err;
    EXPECT_NE(review.out.find("does not compile: Line 2:"), std::string::npos) << review.out;

    CliRun challenge = runCli(port_, {"challenge", dataFile("solve_project.json"), "  an LED  "});
    ASSERT_EQ(challenge.status, 0) << challenge.err;
    // The client's standard output goes into the file as it is, so anything printed besides the
    // challenge would end up in what verify reads.
    const auto saved = temporary("challenge.json", challenge.out);
    // The battery, resistor and LED of the file light the LED safely.
    CliRun verify = runCli(
        port_, {"verify", dataFile("solve_project.json"), QString::fromStdString(saved.string())});
    ASSERT_EQ(verify.status, 0) << verify.err;
    const Json verdict = Json::parse(verify.out, nullptr, false);
    EXPECT_EQ(verdict.value("passed", false), true) << verify.out;
}

// The backend's own reason, not the general "temporarily unavailable".
TEST_F(CliAgainstBackend, ChatWithoutAModelSaysTheAssistantRunsOffline) {
    CliRun ask = runCli(port_, {"ask", dataFile("solve_project.json"), "Why?"});
    EXPECT_EQ(ask.status, 1);
    EXPECT_NE(ask.err.find("The assistant runs offline: chat needs a language model \u2014 set "
                           "VOLTARO_LLM_URL for voltaro-backend"),
              std::string::npos)
        << ask.err;
}

}  // namespace voltaro::backend::testing

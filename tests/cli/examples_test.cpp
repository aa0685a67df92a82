// Every example project runs as shipped: each tick after the first solves (the first comes
// before a sketch has driven its pins), no sketch fails, and no error finding appears.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process_runner.h"

namespace voltaro {
namespace {

using nlohmann::json;
using testing::linesOf;
using testing::runCli;

std::vector<std::string> examples() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(VOLTARO_EXAMPLES_DIR)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Examples, EachHasOneDescribedCircuit) {
    const auto files = examples();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::ifstream in(file);
        const json project = json::parse(in);
        EXPECT_EQ(project["version"], 2);
        EXPECT_FALSE(project["name"].get<std::string>().empty());
        EXPECT_FALSE(project["description"].get<std::string>().empty());
        EXPECT_EQ(project["circuits"].size(), 1u);
    }
}

TEST(Examples, EachRunsForThreeSecondsWithoutAnError) {
    for (const std::string& file : examples()) {
        SCOPED_TRACE(file);
        const auto trace = runCli({"run", file, "--ms", "3000", "--trace"});
        ASSERT_EQ(trace.status, 0) << trace.err;
        const auto ticks = linesOf(trace.out);
        ASSERT_EQ(ticks.size(), 31u);
        for (std::size_t t = 0; t < ticks.size(); ++t) {
            const json tick = json::parse(ticks[t]);
            if (t > 0) {
                EXPECT_TRUE(tick["solveResult"]["converged"].get<bool>()) << ticks[t];
            }
            EXPECT_TRUE(tick["solveResult"]["brokenComponentIds"].empty()) << ticks[t];
            for (const auto& [id, board] : tick["boards"].items()) {
                EXPECT_TRUE(board["error"].is_null()) << id << ": " << board["error"];
            }
        }
        const auto events = runCli({"run", file, "--ms", "3000", "--events"});
        ASSERT_EQ(events.status, 0) << events.err;
        EXPECT_EQ(events.out.find("\"New error"), std::string::npos) << events.out;
        EXPECT_EQ(events.out.find("Circuit stopped solving"), std::string::npos) << events.out;
        const auto findings = runCli({"diagnose", file});
        ASSERT_EQ(findings.status, 0) << findings.err;
        for (const json& finding : json::parse(findings.out)) {
            EXPECT_NE(finding["id"].get<std::string>().rfind("short-", 0), 0u) << finding;
        }
    }
}

}  // namespace
}  // namespace voltaro

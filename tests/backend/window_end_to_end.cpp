// The real window's "Explain with AI" against the voltaro-backend program, offline.

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include "backend_fixture.h"
#include "shell_fixture.h"
#include "ui/ai/ai_widgets.h"
#include "ui/ai/explain_block.h"

namespace voltaro::testing {

namespace {

// Starts the real backend program before the shell fixture and hands over its address through the
// environment, so a test drives the window and the backend as two processes.
class WindowAgainstBackend : public ShellTest {
  protected:
    void SetUp() override {
        port_ = backend::testing::startBackendProgram(backend_, startupLog_);
        // Port 0 means the program did not start. The fatal failure skips the test body, and the
        // start-up log shows the reason.
        ASSERT_NE(port_, 0) << startupLog_.toStdString();
        // Read when the window builds its assistant.
        const std::string address = "http://127.0.0.1:" + std::to_string(port_);
        ::setenv("VOLTARO_API_BASE_URL", address.c_str(), 1);
        // Must come after setenv(), or the window could be built with another address.
        ShellTest::SetUp();
    }
    void TearDown() override {
        // The window's side is torn down first, while the backend can still answer, and only then
        // is the program stopped.
        ShellTest::TearDown();
        ::unsetenv("VOLTARO_API_BASE_URL");
        backend_.terminate();
        // Gives the process up to ten seconds to end.
        backend_.waitForFinished(10000);
    }

    QProcess backend_;
    QByteArray startupLog_;
    int port_ = 0;
};

}  // namespace

TEST_F(WindowAgainstBackend, ExplainWithAiShowsTheOfflineExplanation) {
    openWindow();
    // A resistor on its own: no power source, and not wired.
    store.addComponent("resistor", 200, 200);
    click(button("Diagnostics"));
    QApplication::processEvents();
    auto* block = window->findChild<ExplainBlock*>();
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return block->isVisible(); }, 5000));
    EXPECT_EQ(block->button()->text(), "Explain with AI");
    click(block->button());
    ASSERT_TRUE(QTest::qWaitFor([&] { return block->explanation()->isVisible(); }, 10000))
        << block->errorLine()->text().toStdString();
    const std::string text = block->explanation()->text().toStdString();
    // The lone resistor gives two findings: no source and no wire.
    EXPECT_NE(text.find("The checks found 2 things to look at"), std::string::npos) << text;
    EXPECT_NE(text.find("Note: This circuit has no power source"), std::string::npos) << text;
    EXPECT_NE(text.find("Note: resistor isn't wired to anything yet."), std::string::npos) << text;
    EXPECT_NE(text.find("Fix: Add a battery"), std::string::npos) << text;
    EXPECT_FALSE(block->errorLine()->isVisible());
    EXPECT_TRUE(block->button()->isEnabled());
}

}  // namespace voltaro::testing

#pragma once
// The window on a real store with its assistant pointed at a local backend on 127.0.0.1, for
// the AI dialog tests.

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QTest>

#include <nlohmann/json.hpp>

#include "dialogs/dialog_fixture.h"
#include "test_backend.h"

namespace voltaro::testing {

class AiDialogTest : public DialogTest {
  protected:
    void SetUp() override {
        ::setenv("VOLTARO_API_BASE_URL", backend.baseUrl().c_str(), 1);
        DialogTest::SetUp();
    }
    void TearDown() override {
        DialogTest::TearDown();
        ::unsetenv("VOLTARO_API_BASE_URL");
    }

    // Waits (running the event loop) until the backend has seen n requests and the window
    // has had time to take the answer.
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
    nlohmann::json body(std::size_t i) const {
        return nlohmann::json::parse(backend.requests().at(i).body);
    }

    std::string pin(const std::string& part, const std::string& label) const {
        for (const Component& c : *store->state().components) {
            if (c.id != part) continue;
            for (const Terminal& t : c.terminals) {
                if (t.label == label) return t.id;
            }
        }
        return {};
    }
    std::string terminal(const std::string& part, std::size_t index) const {
        for (const Component& c : *store->state().components) {
            if (c.id == part) return c.terminals.at(index).id;
        }
        return {};
    }
    // Battery, a switch of the given type, a 225-ohm resistor and a red LED in one loop.
    std::vector<std::string> buildLoop(const std::string& switchType) {
        std::vector<std::string> ids = {
            store->addComponent("battery", 200, 200), store->addComponent(switchType, 320, 200),
            store->addComponent("resistor", 440, 200), store->addComponent("led", 560, 200)};
        store->setProperty(ids[2], "resistance", 225);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            store->addWire(terminal(ids[i], 1), terminal(ids[(i + 1) % ids.size()], 0));
        }
        return ids;
    }

    TestBackend backend;
};

}  // namespace voltaro::testing

/*
 * Follows settings from stored text to a record and back, first through the plain functions and
 * then through CircuitStore. Parsing starts from the defaults and lays over them what the text
 * holds, so unusable text gives the defaults. A patch is merged into the current record, which is
 * then written whole, including fields the program does not know.
 */
#include "state/settings.h"

#include <gtest/gtest.h>

#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"
#include "state_fixture.h"

namespace voltaro {
namespace {

TEST(Settings, StoredTextLaidOverTheDefaults) {
    Settings fast = DEFAULT_SETTINGS;
    fast.simSpeed = "fast";
    Settings wrongTypes = DEFAULT_SETTINGS;
    wrongTypes.theme = "dark";
    // An unknown speed name is still a string, so it is kept as read and not replaced by the
    // default.
    Settings unknownSpeed = DEFAULT_SETTINGS;
    unknownSpeed.simSpeed = "ludicrous";

    const struct {
        std::optional<std::string> stored;
        Settings expected;
    } cases[] = {
        {std::nullopt, DEFAULT_SETTINGS},
        {R"({"simSpeed":"fast"})", fast},
        {"not json {", DEFAULT_SETTINGS},
        {"null", DEFAULT_SETTINGS},
        {"[1,2]", DEFAULT_SETTINGS},
        {R"("dark")", DEFAULT_SETTINGS},
        // A field of the wrong JSON type keeps its default; the others still apply.
        {R"({"gridVisible":"no","theme":"dark"})", wrongTypes},
        {R"({"simSpeed":"ludicrous"})", unknownSpeed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseSettings(c.stored), c.expected) << c.stored.value_or("(none)");
    }
}

TEST(Settings, WrittenWholeInOrderWithUnknownFieldsKept) {
    Settings settings = parseSettings(R"({"zoom":2,"theme":"cyber","panel":{"open":true}})");
    EXPECT_EQ(settings.theme, "cyber");
    // The patch names gridVisible alone; the theme and the unknown zoom and panel carry over.
    settings = mergeSettings(settings, SettingsPatch{.gridVisible = false});
    const std::string text = serializeSettings(settings);
    // Known fields come first in a fixed order, although zoom stood before theme in the input.
    // Unknown ones follow in the order they were read.
    EXPECT_EQ(
        text,
        R"({"theme":"cyber","gridVisible":false,"simSpeed":"normal","confirmBeforeDelete":false,)"
        R"("autoSaveEnabled":true,"zoom":2,"panel":{"open":true}})");
    // Reading what was written gives the same record, and writing it again the same bytes.
    EXPECT_EQ(parseSettings(text), settings);
    EXPECT_EQ(serializeSettings(parseSettings(text)), text);
}

TEST(Settings, StoreLoadsAppliesThemeAndWritesMergedRecord) {
    MemoryKeyValueStore kv;
    kv.set("circuit-simulator:settings", R"({"theme":"midnight","extra":1})");
    ManualClock clock;
    CircuitStore store(kv, clock, clock);
    std::vector<std::string> applied;
    // Set before initSettings, so that the theme applied on loading is recorded too.
    store.setThemeApplier([&](const std::string& theme) { applied.push_back(theme); });

    store.initSettings();
    EXPECT_EQ(store.state().settings.theme, "midnight");
    EXPECT_EQ(applied, std::vector<std::string>{"midnight"});
    // Loading writes nothing.
    EXPECT_EQ(kv.values().at("circuit-simulator:settings"), R"({"theme":"midnight","extra":1})");

    // The whole record is written, so defaults that were not stored before now appear in the text,
    // and extra is kept at the end.
    store.updateSettings({.simSpeed = "slow"});
    EXPECT_EQ(applied.size(), 1u) << "a patch without a theme applies none";
    EXPECT_EQ(kv.values().at("circuit-simulator:settings"),
              R"({"theme":"midnight","gridVisible":true,"simSpeed":"slow",)"
              R"("confirmBeforeDelete":false,"autoSaveEnabled":true,"extra":1})");

    // This patch is merged into the updated record, so the slow speed set just before must still
    // be there.
    store.updateSettings({.theme = "dark"});
    EXPECT_EQ(applied, (std::vector<std::string>{"midnight", "dark"}));
    EXPECT_EQ(store.state().settings.theme, "dark");
    EXPECT_EQ(store.state().settings.simSpeed, "slow");
}

}  // namespace
}  // namespace voltaro

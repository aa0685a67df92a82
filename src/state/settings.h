#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace voltaro {

inline constexpr std::string_view SETTINGS_KEY = "circuit-simulator:settings";

// The user's settings record.
struct Settings {
    std::string theme = "light";
    bool gridVisible = true;
    std::string simSpeed = "normal";  // "slow", "normal" or "fast"; others are kept as stored
    bool confirmBeforeDelete = false;
    bool autoSaveEnabled = true;
    // Members of the stored object outside the record, in their stored order: written back
    // with the record, so a newer version's settings survive an older one.
    nlohmann::ordered_json otherFields = nlohmann::ordered_json::object();

    bool operator==(const Settings&) const = default;
};

inline const Settings DEFAULT_SETTINGS{};

// A partial record for updateSettings: the fields that are set replace the current ones.
// Written as {.theme = "dark"}; the explicit defaults keep -Wextra quiet about the others.
struct SettingsPatch {
    std::optional<std::string> theme = std::nullopt;
    std::optional<bool> gridVisible = std::nullopt;
    std::optional<std::string> simSpeed = std::nullopt;
    std::optional<bool> confirmBeforeDelete = std::nullopt;
    std::optional<bool> autoSaveEnabled = std::nullopt;
};

// The stored text laid over DEFAULT_SETTINGS. No text, text that is not JSON, or JSON that is
// not an object gives the defaults; a field of the wrong JSON type keeps its default.
Settings parseSettings(const std::optional<std::string>& stored);
// The whole record as compact JSON: the five fields in order, then the other fields.
std::string serializeSettings(const Settings& settings);
Settings mergeSettings(const Settings& current, const SettingsPatch& patch);

}  // namespace voltaro

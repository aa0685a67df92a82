/*
 * Converts the settings record to and from JSON text and applies partial changes to it.
 * parseSettings starts from the defaults and overwrites what it can read, and serializeSettings
 * writes the same keys back. A new field therefore needs a line in both, and in mergeSettings too
 * if it can be patched.
 */
#include "state/settings.h"

#include "model/files/json_reader.h"

namespace voltaro {

namespace {

using Json = nlohmann::ordered_json;

void readText(const Json& value, std::string& field) {
    // get would throw on another JSON type; checking first leaves the field as it was.
    if (value.is_string()) field = value.get<std::string>();
}

void readFlag(const Json& value, bool& field) {
    if (value.is_boolean()) field = value.get<bool>();
}

}  // namespace

Settings parseSettings(const std::optional<std::string>& stored) {
    Settings settings = DEFAULT_SETTINGS;
    if (!stored) return settings;
    auto read = readJson(*stored);
    if (!read || !read->is_object()) return settings;
    const Json& json = read.value();
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string& key = it.key();
        if (key == "theme") {
            readText(it.value(), settings.theme);
        } else if (key == "gridVisible") {
            readFlag(it.value(), settings.gridVisible);
        } else if (key == "simSpeed") {
            readText(it.value(), settings.simSpeed);
        } else if (key == "confirmBeforeDelete") {
            readFlag(it.value(), settings.confirmBeforeDelete);
        } else if (key == "autoSaveEnabled") {
            readFlag(it.value(), settings.autoSaveEnabled);
        } else {
            // Only keys outside the record land here, so after a parse the loop in
            // serializeSettings cannot overwrite one of its fields.
            settings.otherFields[key] = it.value();
        }
    }
    return settings;
}

std::string serializeSettings(const Settings& settings) {
    Json json = Json::object();
    json["theme"] = settings.theme;
    json["gridVisible"] = settings.gridVisible;
    json["simSpeed"] = settings.simSpeed;
    json["confirmBeforeDelete"] = settings.confirmBeforeDelete;
    json["autoSaveEnabled"] = settings.autoSaveEnabled;
    if (settings.otherFields.is_object()) {
        for (auto it = settings.otherFields.begin(); it != settings.otherFields.end(); ++it) {
            json[it.key()] = it.value();
        }
    }
    // With replace, broken UTF-8 in a string is written as U+FFFD; the default handler would
    // throw.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Settings mergeSettings(const Settings& current, const SettingsPatch& patch) {
    Settings next = current;
    if (patch.theme) next.theme = *patch.theme;
    // Tests whether the field is set, not its value, so a patch holding false does switch the grid
    // off.
    if (patch.gridVisible) next.gridVisible = *patch.gridVisible;
    if (patch.simSpeed) next.simSpeed = *patch.simSpeed;
    if (patch.confirmBeforeDelete) next.confirmBeforeDelete = *patch.confirmBeforeDelete;
    if (patch.autoSaveEnabled) next.autoSaveEnabled = *patch.autoSaveEnabled;
    return next;
}

}  // namespace voltaro

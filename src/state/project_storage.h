#pragma once
// How the circuit store's projects and settings reach the key-value store. The circuit store
// builds each new state and says what must be written (a StorageEffect); this class makes the
// writes, keeps any the store refused to try them again with the next write, sets an
// unreadable stored list aside before anything replaces it, and says what the user should be
// told (StorageNotices).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/result.h"
#include "state/clock.h"
#include "state/key_value_store.h"
#include "state/project.h"

namespace voltaro {

inline constexpr std::string_view PROJECTS_KEY = "circuit-simulator:projects";
inline constexpr std::string_view ACTIVE_PROJECT_KEY = "circuit-simulator:activeProjectId";
inline constexpr std::string_view LEGACY_CIRCUIT_KEY = "circuit-simulator:circuit";
// An unreadable project list is kept under this prefix followed by the wall time in ms.
inline constexpr std::string_view UNREADABLE_PROJECTS_PREFIX =
    "circuit-simulator:projects.unreadable-";

// What an action asks to be written, once its new state is built.
struct StorageEffect {
    // The whole list to store under PROJECTS_KEY, when the action changed it.
    ProjectList list;
    // Writes made with it in one transaction (or alone, without a list).
    std::vector<KeyWrite> writes;

    static StorageEffect storeList(ProjectList list, std::vector<KeyWrite> alongside = {});
    static StorageEffect write(std::string_view key, std::string_view value);
};

// What the user is to be told about the store.
struct StorageNotices {
    // While a write the store refused is not yet made good: the sentence to show. Cleared once
    // every refused value has been written.
    std::optional<std::string> persistenceError;
    // The key under which an unreadable stored project list was kept, once it is stored.
    std::optional<std::string> unreadableListKey;
    // The store's file was deleted or replaced while open, and the user has not yet chosen
    // between saving into what is there now and working on without saving.
    bool storeReplaced = false;

    bool operator==(const StorageNotices&) const = default;
};

// What must happen before a new list may replace the stored one.
struct NothingToSetAside {};
// The unreadable stored list, copied in the same transaction that writes the new list.
struct SetAsideCopy {
    KeyWrite copy;
};
// The stored list cannot even be read yet: nothing may replace it.
struct SetAsideBlocked {};
using ListSetAside = std::variant<NothingToSetAside, SetAsideCopy, SetAsideBlocked>;

class ProjectStorage {
  public:
    // Both must outlive the storage; the clock names set-aside copies.
    ProjectStorage(KeyValueStore& kv, const Clock& clock);

    // The stored projects, older forms upgraded. Empty when none are stored, or when the list
    // cannot be read or parsed: that list is then set aside before a new one replaces it.
    std::vector<Project> loadProjects();
    // A stored value as read (settings, the older single-circuit save).
    Result<std::optional<std::string>> read(std::string_view key);

    // Makes the effect's writes; false when they were not all made (they are kept and tried
    // again with the next write, and notices() says so).
    bool run(const StorageEffect& effect);

    const StorageNotices& notices() const { return notices_; }

    // After the store was replaced: opens what is at its place now and returns the projects
    // stored there (read as at start). Writes refused so far were meant for the old file and
    // are dropped, so nothing in the new one is overwritten by them.
    Result<std::vector<Project>> adoptReplacedStore();
    // After the store was replaced: writes nothing more, and says so while anything is unsaved.
    void keepWorkingWithoutSaving();

  private:
    ListSetAside listSetAside();
    bool writeAll(std::vector<KeyWrite> writes);
    void retryFailedWrites(const std::vector<KeyWrite>& except);
    void noteWrite(std::string_view key, const WriteStatus& status,
                   std::optional<std::string> value);
    void refreshError();

    KeyValueStore& kv_;
    const Clock& clock_;
    StorageNotices notices_;
    // A stored list that could not be read and is not yet copied aside (its text, when it
    // could be read at all). The list is not overwritten while this is pending.
    bool unreadableListPending_ = false;
    std::optional<std::string> unreadableList_;
    // Keys whose latest write was refused, with the value it should hold (none: removed).
    std::map<std::string, std::optional<std::string>, std::less<>> failedWrites_;
    std::string lastWriteError_;
    bool withoutSaving_ = false;
};

}  // namespace voltaro

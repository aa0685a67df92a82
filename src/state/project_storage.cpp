/*
 * Carries project lists and settings to the key-value store and keeps account of what was refused.
 * An effect enters through run; a list must first pass listSetAside, then writeAll retries earlier
 * refusals, makes the new writes and reports each key to noteWrite. failedWrites_ is the shared
 * record from which refreshError derives the message for the user, so a change to it has to be
 * followed by refreshError. loadProjects must come before the first list write, because it is what
 * marks an unreadable stored list as pending.
 */
#include "state/project_storage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace voltaro {

namespace {

std::string millisecondsText(double ms) {
    // Whole milliseconds only: 1234.9 gives "1234".
    return std::to_string(static_cast<long long>(std::floor(ms)));
}

}  // namespace

StorageEffect StorageEffect::storeList(ProjectList list, std::vector<KeyWrite> alongside) {
    return StorageEffect{std::move(list), std::move(alongside)};
}

StorageEffect StorageEffect::write(std::string_view key, std::string_view value) {
    // The null list tells run that no set-aside is needed.
    return StorageEffect{nullptr, {KeyWrite{std::string(key), std::string(value)}}};
}

ProjectStorage::ProjectStorage(KeyValueStore& kv, const Clock& clock) : kv_(kv), clock_(clock) {}

std::vector<Project> ProjectStorage::loadProjects() {
    auto stored = kv_.get(PROJECTS_KEY);
    if (!stored) {
        // A failed read is recorded like a failed write so that the user sees the reason. The
        // missing value does not lead to a removal, because retryFailedWrites skips PROJECTS_KEY.
        noteWrite(PROJECTS_KEY, WriteStatus::failure(stored.error()), std::nullopt);
        unreadableListPending_ = true;
        return {};
    }
    if (!stored.value()) return {};
    auto parsed = parseProjectList(*stored.value());
    if (parsed) return std::move(*parsed);
    unreadableListPending_ = true;
    // The raw text is kept so that listSetAside can copy it without reading the store again.
    unreadableList_ = *stored.value();
    return {};
}

Result<std::optional<std::string>> ProjectStorage::read(std::string_view key) {
    return kv_.get(key);
}

Result<std::vector<Project>> ProjectStorage::adoptReplacedStore() {
    using R = Result<std::vector<Project>>;
    const WriteStatus reopened = kv_.reopen();
    if (!reopened) {
        // The reopen failed, so the refused writes and the notices about the replaced store stay
        // as they were.
        lastWriteError_ = *reopened.error;
        refreshError();
        return R::failure(*reopened.error);
    }
    // Everything tied to the old file is reset before loadProjects runs, since loading may set the
    // pending flag and record a failure for the new store.
    failedWrites_.clear();
    unreadableListPending_ = false;
    unreadableList_.reset();
    notices_.storeReplaced = false;
    withoutSaving_ = false;
    std::vector<Project> projects = loadProjects();
    refreshError();
    return R::success(std::move(projects));
}

void ProjectStorage::keepWorkingWithoutSaving() {
    withoutSaving_ = true;
    notices_.storeReplaced = false;
    refreshError();
}

bool ProjectStorage::run(const StorageEffect& effect) {
    if (withoutSaving_) {
        // Remembered as unsaved, so that the status keeps saying so.
        if (effect.list) failedWrites_.insert_or_assign(std::string(PROJECTS_KEY), std::nullopt);
        refreshError();
        return false;
    }
    if (!effect.list) return writeAll(effect.writes);
    // Never write over a list that is not safely set aside: the copy goes in the same
    // transaction as the new list, so nothing a user stored is lost.
    const ListSetAside setAside = listSetAside();
    if (std::holds_alternative<SetAsideBlocked>(setAside)) return false;
    const auto* copy = std::get_if<SetAsideCopy>(&setAside);

    std::vector<KeyWrite> writes;
    if (copy) writes.push_back(copy->copy);
    writes.push_back(KeyWrite{std::string(PROJECTS_KEY), serializeProjectList(*effect.list)});
    writes.insert(writes.end(), effect.writes.begin(), effect.writes.end());
    if (!writeAll(std::move(writes))) {
        // Made again, under a new time, with the next list.
        if (copy) failedWrites_.erase(copy->copy.key);
        // Derived again because writeAll set the message while the copy's key was still recorded
        // as failed.
        refreshError();
        return false;
    }
    if (copy) {
        // Cleared only now that the store has taken both the copy and the new list; after a
        // failure the old text is still held for the next attempt.
        unreadableListPending_ = false;
        unreadableList_.reset();
        notices_.unreadableListKey = copy->copy.key;
    }
    return true;
}

ListSetAside ProjectStorage::listSetAside() {
    if (!unreadableListPending_) return NothingToSetAside{};
    if (!unreadableList_) {
        // The list could not even be read at start: try again before anything replaces it.
        auto stored = kv_.get(PROJECTS_KEY);
        if (!stored) {
            noteWrite(PROJECTS_KEY, WriteStatus::failure(stored.error()), std::nullopt);
            return SetAsideBlocked{};
        }
        // The key holds nothing, so there is no old text to preserve and the new list may be
        // written.
        if (!stored.value()) {
            unreadableListPending_ = false;
            return NothingToSetAside{};
        }
        unreadableList_ = *stored.value();
    }
    // At wall time 1700000000000.5 the key ends in "unreadable-1700000000000".
    return SetAsideCopy{
        KeyWrite{std::string(UNREADABLE_PROJECTS_PREFIX) + millisecondsText(clock_.wallMs()),
                 *unreadableList_}};
}

bool ProjectStorage::writeAll(std::vector<KeyWrite> writes) {
    if (writes.empty()) return true;
    // Earlier refusals go in a write of their own, so their failing again does not hold back the
    // new ones. Keys in this batch are left out, as a newer value is about to be written for them.
    retryFailedWrites(writes);
    // Several changes need the all-or-none writeAll; a single one is already whole by itself.
    const WriteStatus status = writes.size() != 1 ? kv_.writeAll(writes)
                               : writes[0].value  ? kv_.set(writes[0].key, *writes[0].value)
                                                  : kv_.remove(writes[0].key);
    // One status holds for every key, because the store made all the changes or none. The values
    // are moved away here, so the batch must not be used afterwards.
    for (KeyWrite& write : writes) noteWrite(write.key, status, std::move(write.value));
    return status.ok();
}

void ProjectStorage::retryFailedWrites(const std::vector<KeyWrite>& except) {
    std::vector<KeyWrite> retries;
    for (const auto& [key, value] : failedWrites_) {
        // The list is always written whole by the next list write, behind its set-aside.
        // (Captured by name: clang 14 cannot capture a structured binding.)
        const std::string& name = key;
        const bool rewritten = std::any_of(except.begin(), except.end(),
                                           [&name](const KeyWrite& w) { return w.key == name; });
        if (!rewritten && key != PROJECTS_KEY) retries.push_back(KeyWrite{key, value});
    }
    if (retries.empty()) return;
    // Keys refused together are tried again together.
    if (kv_.writeAll(retries).ok()) {
        for (const KeyWrite& retry : retries) failedWrites_.erase(retry.key);
    }
    refreshError();
}

void ProjectStorage::noteWrite(std::string_view key, const WriteStatus& status,
                               std::optional<std::string> value) {
    if (status.ok()) {
        // std::map::erase takes no string_view key before C++23, so the entry is found first and
        // erased by iterator.
        if (auto it = failedWrites_.find(key); it != failedWrites_.end()) failedWrites_.erase(it);
    } else {
        // Only the latest value is kept: if "a" and then "b" are refused for one key, a retry
        // writes "b".
        failedWrites_.insert_or_assign(std::string(key), std::move(value));
        lastWriteError_ = *status.error;
        if (status.storeReplaced && !withoutSaving_) notices_.storeReplaced = true;
    }
    refreshError();
}

void ProjectStorage::refreshError() {
    // Tested before withoutSaving_, so that working without saving shows no message until
    // something is actually recorded as unsaved.
    if (failedWrites_.empty()) {
        notices_.persistenceError.reset();
    } else if (withoutSaving_) {
        notices_.persistenceError =
            "Your changes are not saved: the store file was deleted or replaced, and you chose "
            "to keep working without saving.";
    } else {
        notices_.persistenceError = "Your work could not be saved: " + lastWriteError_;
    }
}

}  // namespace voltaro

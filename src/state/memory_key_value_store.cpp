/*
 * Holds the values in an ordered map. Single reads and writes act on it directly, while writeAll
 * goes through set and remove one change at a time and puts the former values back if one is
 * refused.
 */
#include "state/memory_key_value_store.h"

namespace voltaro {

Result<std::optional<std::string>> MemoryKeyValueStore::get(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return Result<std::optional<std::string>>::success(std::nullopt);
    return Result<std::optional<std::string>>::success(it->second);
}

WriteStatus MemoryKeyValueStore::set(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
    return WriteStatus::success();
}

WriteStatus MemoryKeyValueStore::remove(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    return WriteStatus::success();
}

WriteStatus MemoryKeyValueStore::writeAll(const std::vector<KeyWrite>& writes) {
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
    for (const KeyWrite& write : writes) {
        auto it = values_.find(write.key);
        before.emplace_back(
            write.key, it == values_.end() ? std::nullopt : std::optional<std::string>(it->second));
        const WriteStatus status = write.value ? set(write.key, *write.value) : remove(write.key);
        if (status.ok()) continue;
        // Newest first, so a key written twice ends with its first value: when a goes from 1 to 2
        // to 3 and a later write is refused, undoing restores 2, then 1.
        for (auto undo = before.rbegin(); undo != before.rend(); ++undo) {
            if (undo->second) {
                // Edits values_ directly, since an overridden set or remove could refuse the undo
                // as well.
                values_.insert_or_assign(undo->first, *undo->second);
            } else {
                values_.erase(undo->first);
            }
        }
        return status;
    }
    return WriteStatus::success();
}

}  // namespace voltaro

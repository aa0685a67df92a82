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

}  // namespace voltaro

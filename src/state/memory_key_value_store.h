#pragma once

#include <map>
#include <string>

#include "state/key_value_store.h"

namespace voltaro {

// A key-value store that lives as long as the object: for tests and headless runs.
class MemoryKeyValueStore : public KeyValueStore {
  public:
    MemoryKeyValueStore() = default;
    explicit MemoryKeyValueStore(std::map<std::string, std::string, std::less<>> values)
        : values_(std::move(values)) {}

    Result<std::optional<std::string>> get(std::string_view key) override;
    WriteStatus set(std::string_view key, std::string_view value) override;
    WriteStatus remove(std::string_view key) override;
    // Through set and remove, so that a store that refuses them refuses this too; what was
    // made before a refusal is undone.
    WriteStatus writeAll(const std::vector<KeyWrite>& writes) override;

    const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

  private:
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace voltaro

#pragma once
// Helpers shared by the state tests: a temporary folder and a key-value store that can be
// told to refuse writes.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "state/memory_key_value_store.h"

namespace voltaro::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A memory store whose writes can be refused, as a full disk would.
class RefusingKeyValueStore : public MemoryKeyValueStore {
  public:
    using MemoryKeyValueStore::MemoryKeyValueStore;
    WriteStatus set(std::string_view key, std::string_view value) override {
        if (refuse_) return WriteStatus::failure("database or disk is full");
        return MemoryKeyValueStore::set(key, value);
    }
    WriteStatus remove(std::string_view key) override {
        if (refuse_) return WriteStatus::failure("database or disk is full");
        return MemoryKeyValueStore::remove(key);
    }
    void refuseWrites(bool refuse) { refuse_ = refuse; }

  private:
    bool refuse_ = false;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);

}  // namespace voltaro::testing

#pragma once
// Helpers shared by the state tests: a temporary folder and a key-value store that can be
// told to refuse writes.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/memory_key_value_store.h"
#include "state/sqlite_key_value_store.h"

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

// A writer process killed in the middle of its work. The writer runs in a forked child: it
// loops for ever and calls `confirm(n)` after each write the store reported done (it may
// `_exit` with a code of its own on a failure). Once `confirmations` have arrived the child
// is killed with SIGKILL; the result holds every n it confirmed, those still in the pipe at
// the kill included.
struct KilledWriter {
    std::vector<unsigned> confirmed;
    bool killedBySignal = false;
    int status = 0;
};
using ConfirmFn = std::function<void(unsigned)>;
KilledWriter killWriterAfter(std::size_t confirmations,
                             const std::function<void(const ConfirmFn& confirm)>& writer);

// The SQLite store on a file, expected to open; null (with the failure recorded) otherwise.
std::unique_ptr<SqliteKeyValueStore> openStore(const std::string& path);
// The value under key, expected to be readable.
std::optional<std::string> valueOf(KeyValueStore& store, const std::string& key);
// Runs SQL on the file from outside the store.
void runSql(const std::string& path, const std::string& sql);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);

}  // namespace voltaro::testing

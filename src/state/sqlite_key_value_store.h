#pragma once

#include <memory>
#include <string>

#include "state/key_value_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace voltaro {

// The store file: VOLTARO_STORE when that environment variable is set and not empty,
// otherwise "store.sqlite3" in appDataDir (the host passes Qt's application data folder).
std::string defaultStorePath(const std::string& appDataDir);

// The key-value store as one SQLite file: one table kv(key TEXT PRIMARY KEY, value TEXT) in
// WAL mode with synchronous=FULL, so every confirmed write survives a crash of the process
// or of the machine, and no write is ever half made.
class SqliteKeyValueStore : public KeyValueStore {
  public:
    // Opens or creates the file, creating its folder when missing. A file that is not a
    // database, or a damaged one, is moved aside as "<file>.damaged-<wall ms>" in the same
    // folder (said on standard error) and a new store is started; nothing is deleted.
    // Fails only when no store can be opened at that path at all.
    static Result<std::unique_ptr<SqliteKeyValueStore>> open(const std::string& path);

    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    Result<std::optional<std::string>> get(std::string_view key) override;
    WriteStatus set(std::string_view key, std::string_view value) override;
    WriteStatus remove(std::string_view key) override;

    const std::string& path() const { return path_; }
    // Where a damaged file found at open was moved; empty when none was.
    const std::string& setAsidePath() const { return setAsidePath_; }

  private:
    SqliteKeyValueStore(sqlite3* db, std::string path, std::string setAsidePath);
    std::string lastError() const;

    sqlite3* db_;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    std::string path_;
    std::string setAsidePath_;
};

}  // namespace voltaro

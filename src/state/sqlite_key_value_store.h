#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "state/key_value_store.h"
#include "state/store_holder.h"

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
    // folder and a new store is started; nothing is deleted (setAsidePath() says where).
    // A store that can be read but not written (a read-only file or folder, a full disk, no
    // WAL journal) is opened for reading only: every write is refused with readOnlyReason().
    // Fails, with one sentence, only when no store can be read at that path at all.
    static Result<std::unique_ptr<SqliteKeyValueStore>> open(const std::string& path);

    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    Result<std::optional<std::string>> get(std::string_view key) override;
    // A value longer than maxValueBytes() is refused with its size named, and the old value
    // stays.
    WriteStatus set(std::string_view key, std::string_view value) override;
    WriteStatus remove(std::string_view key) override;
    // One transaction: all or nothing.
    WriteStatus writeAll(const std::vector<KeyWrite>& writes) override;
    // Every write first checks that the file at path() is still the one open (device and
    // inode): once it was deleted or replaced (a sync or restore tool renaming a new file
    // over it), writes are refused with storeReplaced and the old file is written no more.
    // reopen() then opens what is at path() now, after putting the old file's journal out
    // of the new one's way.
    WriteStatus reopen() override;

    // Takes the store for me, in the store itself, unless another holder that is not provably
    // gone has it: none when taken, or that holder. Once held, a write made after another
    // took the store over (it found this process silent too long) is refused, and closing
    // the store lets it go. A store opened for reading only is never written, so it is not
    // taken.
    Result<std::optional<StoreHolder>> hold(const StoreHolder& me);
    // A sign of life at nowMs for holders on other machines, who cannot see this process.
    WriteStatus refreshHold(long long nowMs);

    const std::string& path() const { return path_; }
    // Where a damaged file found at open was moved; empty when none was.
    const std::string& setAsidePath() const { return setAsidePath_; }
    // A write-ahead journal found at open that SQLite would not replay to its end (a cut or
    // damaged frame) is copied aside as "<file>-wal.damaged-<wall ms>" before SQLite reads
    // what it can of it: what was damaged (empty when nothing was) and where the copy is
    // (empty when none could be made).
    const std::string& journalDamage() const { return journalDamage_; }
    const std::string& journalSetAsidePath() const { return journalSetAsidePath_; }
    bool readOnly() const { return !readOnlyReason_.empty(); }
    // Why the store could only be opened for reading; empty when it can be written.
    const std::string& readOnlyReason() const { return readOnlyReason_; }

    // SQLite's limit on one value (1,000,000,000 bytes unless lowered).
    std::size_t maxValueBytes() const;
    // Lowers that limit, so that tests reach it without a gigabyte of text.
    void lowerValueLimit(std::size_t bytes);

  private:
    SqliteKeyValueStore(sqlite3* db, std::string path, std::string setAsidePath,
                        std::string readOnlyReason);
    std::string lastError() const;
    WriteStatus readOnlyRefusal() const;
    // Runs one change inside whatever transaction is open; false with the reason otherwise.
    WriteStatus apply(const KeyWrite& write);
    // None while the file at path_ is the one open; the refusal once it is not.
    std::optional<WriteStatus> replacedRefusal();
    void rememberIdentity();
    void moveOrphanedJournal();
    // None while the holder in the store is still this process; the refusal once it is not.
    std::optional<WriteStatus> lostHoldRefusal();
    void releaseHold();

    sqlite3* db_;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    bool hasTable_ = true;  // a store read only may not have its table yet
    std::string path_;
    std::string setAsidePath_;
    std::string readOnlyReason_;
    std::string journalDamage_;
    std::string journalSetAsidePath_;
    // Device and inode of the open file and of its journal, to tell them from a new file.
    struct Identity {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        bool known = false;
    };
    Identity file_;
    Identity journal_;
    bool replaced_ = false;
    std::optional<StoreHolder> holder_;  // this process, once it holds the store
};

}  // namespace voltaro

#include "state/sqlite_key_value_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "state/wal_journal.h"

namespace voltaro {

namespace fs = std::filesystem;

namespace {

struct OpenAttempt {
    sqlite3* db = nullptr;
    bool damaged = false;  // the file is there but is not a sound database
    std::string error;
};

bool isDamageCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

int execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The text of the first row a statement gives (a pragma's answer), or the failing code.
int firstText(sqlite3* db, const char* sql, std::string& text) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (code != SQLITE_OK) return code;
    code = sqlite3_step(statement);
    text.clear();
    if (code == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(statement, 0);
        if (value) text = reinterpret_cast<const char*>(value);
        code = SQLITE_OK;
    } else if (code == SQLITE_DONE) {
        code = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return code;
}

// Reading the whole file is how damage past the header shows up before any value is trusted.
OpenAttempt checked(OpenAttempt attempt) {
    std::string answer;
    const int code = firstText(attempt.db, "PRAGMA quick_check(1)", answer);
    if (code == SQLITE_OK && answer == "ok") return attempt;
    attempt.damaged = code == SQLITE_OK || isDamageCode(code);
    attempt.error = code == SQLITE_OK ? "the integrity check failed" : sqlite3_errmsg(attempt.db);
    sqlite3_close(attempt.db);
    attempt.db = nullptr;
    return attempt;
}

OpenAttempt failed(OpenAttempt attempt, int code, std::string reason = {}) {
    attempt.damaged = isDamageCode(code);
    if (reason.empty()) reason = attempt.db ? sqlite3_errmsg(attempt.db) : sqlite3_errstr(code);
    attempt.error = std::move(reason);
    sqlite3_close(attempt.db);
    attempt.db = nullptr;
    return attempt;
}

enum class Layout { Ours, Absent, Other, Unreadable };

// Whether kv is the table this store writes: key (text, the primary key) and value. A table
// of that name laid out otherwise belongs to something else and is never written into.
Layout layoutOf(sqlite3* db) {
    std::string kind;
    if (firstText(db, "SELECT type FROM sqlite_master WHERE name = 'kv'", kind) != SQLITE_OK) {
        return Layout::Unreadable;
    }
    if (kind.empty()) return Layout::Absent;
    if (kind != "table") return Layout::Other;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(kv)", -1, &statement, nullptr) != SQLITE_OK) {
        return Layout::Unreadable;
    }
    int columns = 0;
    bool keyOk = false;
    bool valueOk = false;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++columns;
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        const std::string declared = type ? type : "";
        const bool textual = declared.empty() || sqlite3_stricmp(declared.c_str(), "TEXT") == 0;
        const int primaryKey = sqlite3_column_int(statement, 5);
        if (name && std::string_view(name) == "key") keyOk = textual && primaryKey == 1;
        if (name && std::string_view(name) == "value") valueOk = textual && primaryKey == 0;
    }
    sqlite3_finalize(statement);
    return columns == 2 && keyOk && valueOk ? Layout::Ours : Layout::Other;
}

OpenAttempt openWritable(const std::string& path) {
    OpenAttempt attempt;
    int code = sqlite3_open_v2(path.c_str(), &attempt.db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) return failed(attempt, code);
    sqlite3_extended_result_codes(attempt.db, 1);
    sqlite3_busy_timeout(attempt.db, 2000);
    // SQLite quietly opens a write-protected file for reading.
    if (sqlite3_db_readonly(attempt.db, "main") == 1) {
        return failed(attempt, SQLITE_READONLY, "the file is write-protected");
    }
    // Before anything is changed in it: a file whose kv table is not ours is set aside whole,
    // as a damaged one is, and a store of ours starts.
    if (layoutOf(attempt.db) == Layout::Other) {
        return failed(attempt, SQLITE_NOTADB, "its table kv is laid out differently");
    }
    // The pragma answers with the mode it kept; anything but WAL is not the journal our
    // crash safety rests on.
    std::string mode;
    code = firstText(attempt.db, "PRAGMA journal_mode=WAL", mode);
    if (code != SQLITE_OK) return failed(attempt, code);
    if (mode != "wal") {
        return failed(
            attempt, SQLITE_CANTOPEN,
            "SQLite would not keep its write-ahead journal (journal mode \"" + mode + "\")");
    }
    for (const char* sql : {"PRAGMA synchronous=FULL",
                            "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT)"}) {
        code = execute(attempt.db, sql);
        if (code != SQLITE_OK) return failed(attempt, code);
    }
    return checked(attempt);
}

// SQLite file names as URIs: only the characters that mean something in a URI are escaped.
std::string uriOf(const std::string& path, const char* query) {
    static const char* HEX = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : fs::absolute(path).string()) {
        if (c == '?' || c == '#' || c == '%' || c < 0x20) {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 0xf];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?" + query;
}

// For reading only. A WAL file whose folder cannot hold the shared-memory file is read as
// immutable: a store closed normally has its journal folded back, so nothing is missed.
OpenAttempt openReadable(const std::string& path) {
    OpenAttempt attempt;
    for (const char* query : {"mode=ro", "mode=ro&immutable=1"}) {
        attempt = OpenAttempt{};
        const int code = sqlite3_open_v2(uriOf(path, query).c_str(), &attempt.db,
                                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (code != SQLITE_OK) {
            attempt = failed(attempt, code);
            continue;
        }
        sqlite3_extended_result_codes(attempt.db, 1);
        attempt = checked(attempt);
        if (attempt.db || attempt.damaged) return attempt;
    }
    return attempt;
}

std::string wallMillisecondsText() {
    using namespace std::chrono;
    return std::to_string(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// A name beside `path` for a damaged file, stamped with the time, that nothing holds yet.
std::string freeDamagedName(const std::string& path) {
    std::string target = path + ".damaged-" + wallMillisecondsText();
    std::error_code code;
    for (int n = 1; fs::exists(target, code); ++n) {
        target = path + ".damaged-" + wallMillisecondsText() + "-" + std::to_string(n);
    }
    return target;
}

// Moves the file and its journal files aside; the journals belong to the damaged file and
// must not be replayed into the new one. Returns the new name, or empty on failure.
std::string moveAside(const std::string& path, std::string& error) {
    const std::string target = freeDamagedName(path);
    std::error_code code;
    fs::rename(path, target, code);
    if (code) {
        error = code.message();
        return {};
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (fs::exists(path + suffix, ignored)) fs::rename(path + suffix, target + suffix, ignored);
    }
    return target;
}

// Copies a journal SQLite would not fully replay next to it before SQLite reads (and then
// removes) it. Returns the copy's name, or empty with the reason on failure.
std::string copyJournalAside(const std::string& wal, std::string& error) {
    const std::string target = freeDamagedName(wal);
    std::error_code code;
    fs::copy_file(wal, target, code);
    if (code) {
        error = code.message();
        return {};
    }
    return target;
}

// SQLite binds a null pointer as NULL; an empty text must stay a text.
int bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    return sqlite3_bind_text64(statement, index, text.data() ? text.data() : "", text.size(),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

std::string defaultStorePath(const std::string& appDataDir) {
    const char* fromEnvironment = std::getenv("VOLTARO_STORE");
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return (fs::path(appDataDir) / "store.sqlite3").string();
}

Result<std::unique_ptr<SqliteKeyValueStore>> SqliteKeyValueStore::open(const std::string& path) {
    using R = Result<std::unique_ptr<SqliteKeyValueStore>>;
    std::error_code code;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty() && !fs::is_directory(parent, code)) {
        fs::create_directories(parent, code);
        if (code) {
            return R::failure("cannot create the folder " + parent.string() + ": " +
                              code.message());
        }
    }

    // Only while no one else has it open: a journal in use may be in the middle of a write.
    std::string journalSetAside;
    std::string journalDamage;
    if (!journalInUse(path + "-shm")) {
        const JournalCheck journal = checkWalJournal(path + "-wal");
        if (journal.damaged) {
            std::string copyError;
            journalSetAside = copyJournalAside(path + "-wal", copyError);
            journalDamage = journal.reason;
            if (journalSetAside.empty()) journalDamage += "; no copy could be made: " + copyError;
        }
    }

    OpenAttempt attempt = openWritable(path);
    std::string setAside;
    if (!attempt.db && attempt.damaged) {
        std::string moveError;
        setAside = moveAside(path, moveError);
        if (setAside.empty()) {
            return R::failure("the store " + path + " is damaged (" + attempt.error +
                              ") and could not be moved aside: " + moveError);
        }
        attempt = openWritable(path);
    }
    std::string readOnlyReason;
    if (!attempt.db) {
        if (!fs::exists(path, code)) {
            return R::failure("cannot create the store " + path + ": " + attempt.error);
        }
        OpenAttempt readable = openReadable(path);
        if (!readable.db) {
            return R::failure("cannot open the store " + path + ": " + attempt.error);
        }
        // SQLite names a full disk only for some of its writes; a failed journal reads as
        // "disk I/O error".
        const auto space = fs::space(fs::absolute(path).parent_path(), code);
        readOnlyReason = !code && space.available == 0 ? "the disk is full (" + attempt.error + ")"
                                                       : attempt.error;
        attempt = readable;
    }

    std::unique_ptr<SqliteKeyValueStore> store(
        new SqliteKeyValueStore(attempt.db, path, setAside, readOnlyReason));
    store->journalSetAsidePath_ = std::move(journalSetAside);
    store->journalDamage_ = std::move(journalDamage);
    store->rememberIdentity();
    struct Prepared {
        sqlite3_stmt** statement;
        const char* sql;
        bool forWriting;
    };
    const Prepared statements[] = {
        {&store->select_, "SELECT value FROM kv WHERE key = ?1", false},
        {&store->upsert_,
         "INSERT INTO kv(key, value) VALUES(?1, ?2) "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
         true},
        {&store->delete_, "DELETE FROM kv WHERE key = ?1", true},
    };
    // A store read only whose table is not ours reads as holding nothing.
    store->hasTable_ = !store->readOnly() || layoutOf(store->db_) == Layout::Ours;
    for (const Prepared& prepared : statements) {
        if (!store->hasTable_ || (prepared.forWriting && store->readOnly())) continue;
        if (sqlite3_prepare_v3(store->db_, prepared.sql, -1, SQLITE_PREPARE_PERSISTENT,
                               prepared.statement, nullptr) != SQLITE_OK) {
            return R::failure("cannot use the store " + path + ": " + store->lastError());
        }
    }
    return R::success(std::move(store));
}

SqliteKeyValueStore::SqliteKeyValueStore(sqlite3* db, std::string path, std::string setAsidePath,
                                         std::string readOnlyReason)
    : db_(db),
      path_(std::move(path)),
      setAsidePath_(std::move(setAsidePath)),
      readOnlyReason_(std::move(readOnlyReason)) {}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    // A file replaced under it: its journal's name may be the new store's now.
    replacedRefusal();
    if (!replaced_) releaseHold();
    if (replaced_ && db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_finalize(delete_);
    sqlite3_close(db_);
    if (replaced_) moveOrphanedJournal();
}

std::string SqliteKeyValueStore::lastError() const {
    return sqlite3_errmsg(db_);
}

std::size_t SqliteKeyValueStore::maxValueBytes() const {
    return static_cast<std::size_t>(sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, -1));
}

void SqliteKeyValueStore::lowerValueLimit(std::size_t bytes) {
    if (bytes < maxValueBytes()) sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, static_cast<int>(bytes));
}

WriteStatus SqliteKeyValueStore::readOnlyRefusal() const {
    return WriteStatus::failure("the store can only be read (" + readOnlyReason_ + ")");
}

Result<std::optional<std::string>> SqliteKeyValueStore::get(std::string_view key) {
    using R = Result<std::optional<std::string>>;
    if (!hasTable_) return R::success(std::nullopt);
    sqlite3_reset(select_);
    if (bindText(select_, 1, key) != SQLITE_OK) return R::failure(lastError());
    const int code = sqlite3_step(select_);
    R result = R::success(std::nullopt);
    if (code == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select_, 0));
        const int size = sqlite3_column_bytes(select_, 0);
        if (!text && sqlite3_errcode(db_) == SQLITE_NOMEM) {
            result = R::failure(lastError());
        } else {
            result = R::success(text ? std::string(text, static_cast<std::size_t>(size))
                                     : std::string());
        }
    } else if (code != SQLITE_DONE) {
        result = R::failure(lastError());
    }
    sqlite3_reset(select_);
    sqlite3_clear_bindings(select_);
    return result;
}

namespace {

std::optional<std::pair<unsigned long long, unsigned long long>> identityOf(
    const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::pair<unsigned long long, unsigned long long>(info.st_dev, info.st_ino);
}

}  // namespace

void SqliteKeyValueStore::rememberIdentity() {
    for (auto [identity, name] : {std::pair{&file_, path_}, std::pair{&journal_, path_ + "-wal"}}) {
        const auto found = identityOf(name);
        *identity = found ? Identity{found->first, found->second, true} : Identity{};
    }
}

std::optional<WriteStatus> SqliteKeyValueStore::replacedRefusal() {
    if (!replaced_ && file_.known) {
        const auto now = identityOf(path_);
        replaced_ = !now || now->first != file_.device || now->second != file_.inode;
    }
    if (!replaced_) return std::nullopt;
    return WriteStatus::replaced("the store file " + path_ +
                                 " was deleted or replaced while it was open");
}

void SqliteKeyValueStore::moveOrphanedJournal() {
    // The old file's journal keeps its name beside the new file, which must never replay it.
    const auto wal = identityOf(path_ + "-wal");
    if (wal && journal_.known && wal->first == journal_.device && wal->second == journal_.inode) {
        std::error_code ignored;
        fs::rename(path_ + "-wal", path_ + "-wal.replaced-" + wallMillisecondsText(), ignored);
    }
}

WriteStatus SqliteKeyValueStore::reopen() {
    if (!replaced_) return WriteStatus::success();
    // Closing the old connection must neither fold its journal into nor remove a file by the
    // journal's name: both may be the new store's now. It goes first, so that no two
    // connections of this process share the shared-memory file by name.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    for (sqlite3_stmt** statement : {&select_, &upsert_, &delete_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
    hasTable_ = false;
    moveOrphanedJournal();
    auto fresh = open(path_);
    if (!fresh) {
        readOnlyReason_ = fresh.error();
        return WriteStatus::failure(fresh.error());
    }
    SqliteKeyValueStore& other = *fresh.value();
    std::swap(db_, other.db_);
    std::swap(select_, other.select_);
    std::swap(upsert_, other.upsert_);
    std::swap(delete_, other.delete_);
    hasTable_ = other.hasTable_;
    readOnlyReason_ = other.readOnlyReason_;
    setAsidePath_ = other.setAsidePath_;
    file_ = other.file_;
    journal_ = other.journal_;
    replaced_ = false;
    // The file now at the path may be another window's.
    if (holder_) {
        const StoreHolder me = *holder_;
        holder_.reset();
        auto held = hold(me);
        if (!held || held.value()) {
            readOnlyReason_ = !held ? held.error()
                                    : "another window has the new file open (" +
                                          describeHolder(*held.value()) + ")";
            return WriteStatus::failure(readOnlyReason_);
        }
    }
    return WriteStatus::success();
}

WriteStatus SqliteKeyValueStore::apply(const KeyWrite& write) {
    if (readOnly()) return readOnlyRefusal();
    if (auto refusal = replacedRefusal()) return *refusal;
    if (write.value && write.value->size() > maxValueBytes()) {
        return WriteStatus::failure("the value for " + write.key + " is too large to store (" +
                                    std::to_string(write.value->size()) + " bytes; the limit is " +
                                    std::to_string(maxValueBytes()) + ")");
    }
    sqlite3_stmt* statement = write.value ? upsert_ : delete_;
    sqlite3_reset(statement);
    int code = bindText(statement, 1, write.key);
    if (code == SQLITE_OK && write.value) code = bindText(statement, 2, *write.value);
    // A failed bind leaves NULL in its place: stepping then would store NULL over the value.
    WriteStatus status = WriteStatus::failure(sqlite3_errstr(code));
    if (code == SQLITE_OK) {
        code = sqlite3_step(statement);
        status = code == SQLITE_DONE ? WriteStatus::success() : WriteStatus::failure(lastError());
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return status;
}

WriteStatus SqliteKeyValueStore::set(std::string_view key, std::string_view value) {
    return writeAll({KeyWrite{std::string(key), std::string(value)}});
}

WriteStatus SqliteKeyValueStore::remove(std::string_view key) {
    return writeAll({KeyWrite{std::string(key), std::nullopt}});
}

WriteStatus SqliteKeyValueStore::writeAll(const std::vector<KeyWrite>& writes) {
    if (readOnly()) return readOnlyRefusal();
    if (auto refusal = replacedRefusal()) return *refusal;
    if (execute(db_, "BEGIN IMMEDIATE") != SQLITE_OK) return WriteStatus::failure(lastError());
    // Inside the transaction: no other process can take the store over between the look and
    // the write.
    if (auto refusal = lostHoldRefusal()) {
        execute(db_, "ROLLBACK");
        return *refusal;
    }
    for (const KeyWrite& write : writes) {
        const WriteStatus status = apply(write);
        if (!status.ok()) {
            execute(db_, "ROLLBACK");
            return status;
        }
    }
    if (execute(db_, "COMMIT") != SQLITE_OK) {
        WriteStatus status = WriteStatus::failure(lastError());
        execute(db_, "ROLLBACK");
        return status;
    }
    return WriteStatus::success();
}

namespace {

constexpr const char* HOLDER_TABLE =
    "CREATE TABLE IF NOT EXISTS store_holder(id INTEGER PRIMARY KEY CHECK (id = 1), "
    "machine TEXT NOT NULL, boot TEXT NOT NULL, host TEXT NOT NULL, pid INTEGER NOT NULL, "
    "started TEXT NOT NULL, socket TEXT NOT NULL, seen INTEGER NOT NULL)";

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? text : "";
}

// The holder written in the store: none when there is none, a failure when it cannot be read.
Result<std::optional<StoreHolder>> storedHolder(sqlite3* db) {
    using R = Result<std::optional<StoreHolder>>;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT machine, boot, host, pid, started, socket, seen "
                           "FROM store_holder WHERE id = 1",
                           -1, &statement, nullptr) != SQLITE_OK) {
        return R::failure(sqlite3_errmsg(db));
    }
    const int code = sqlite3_step(statement);
    R result = R::success(std::nullopt);
    if (code == SQLITE_ROW) {
        StoreHolder holder;
        holder.machine = columnText(statement, 0);
        holder.boot = columnText(statement, 1);
        holder.hostName = columnText(statement, 2);
        holder.pid = sqlite3_column_int64(statement, 3);
        holder.started = columnText(statement, 4);
        holder.socket = columnText(statement, 5);
        holder.seenMs = sqlite3_column_int64(statement, 6);
        result = R::success(std::move(holder));
    } else if (code != SQLITE_DONE) {
        result = R::failure(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    return result;
}

// Into the file itself at once: a start through a hard link reads the file with a journal of
// another name, and a start on another machine cannot read this machine's journal index.
// A full checkpoint waits (up to the busy timeout) for readers of older snapshots.
void foldJournalIn(sqlite3* db) {
    sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
}

int writeHolder(sqlite3* db, const StoreHolder& holder) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db,
                                  "INSERT OR REPLACE INTO store_holder"
                                  "(id, machine, boot, host, pid, started, socket, seen) "
                                  "VALUES(1, ?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                  -1, &statement, nullptr);
    if (code != SQLITE_OK) return code;
    bindText(statement, 1, holder.machine);
    bindText(statement, 2, holder.boot);
    bindText(statement, 3, holder.hostName);
    sqlite3_bind_int64(statement, 4, holder.pid);
    bindText(statement, 5, holder.started);
    bindText(statement, 6, holder.socket);
    sqlite3_bind_int64(statement, 7, holder.seenMs);
    code = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

}  // namespace

Result<std::optional<StoreHolder>> SqliteKeyValueStore::hold(const StoreHolder& me) {
    using R = Result<std::optional<StoreHolder>>;
    if (readOnly()) return R::success(std::nullopt);
    if (auto refusal = replacedRefusal()) return R::failure(*refusal->error);
    // One immediate transaction: of two starts looking at once, the second sees the first.
    if (execute(db_, "BEGIN IMMEDIATE") != SQLITE_OK) {
        // Busy past the timeout: most likely the holder saving. Reading needs no lock.
        const std::string reason = lastError();
        auto stored = storedHolder(db_);
        if (stored && stored.value() && !sameProcess(*stored.value(), me) &&
            !holderIsGone(*stored.value(), me, me.seenMs)) {
            return R::success(stored.value());
        }
        return R::failure(reason);
    }
    auto fail = [this](std::string reason) {
        execute(db_, "ROLLBACK");
        return R::failure(std::move(reason));
    };
    if (execute(db_, HOLDER_TABLE) != SQLITE_OK) return fail(lastError());
    auto stored = storedHolder(db_);
    if (!stored) return fail(stored.error());
    if (stored.value() && !sameProcess(*stored.value(), me) &&
        !holderIsGone(*stored.value(), me, me.seenMs)) {
        execute(db_, "ROLLBACK");
        return R::success(stored.value());
    }
    if (writeHolder(db_, me) != SQLITE_OK) return fail(lastError());
    if (execute(db_, "COMMIT") != SQLITE_OK) return fail(lastError());
    foldJournalIn(db_);
    holder_ = me;
    return R::success(std::nullopt);
}

WriteStatus SqliteKeyValueStore::refreshHold(long long nowMs) {
    if (!holder_ || readOnly()) return WriteStatus::success();
    if (auto refusal = replacedRefusal()) return *refusal;
    if (execute(db_, "BEGIN IMMEDIATE") != SQLITE_OK) return WriteStatus::failure(lastError());
    if (auto refusal = lostHoldRefusal()) {
        execute(db_, "ROLLBACK");
        return *refusal;
    }
    StoreHolder seen = *holder_;
    seen.seenMs = nowMs;
    if (writeHolder(db_, seen) != SQLITE_OK || execute(db_, "COMMIT") != SQLITE_OK) {
        WriteStatus status = WriteStatus::failure(lastError());
        execute(db_, "ROLLBACK");
        return status;
    }
    foldJournalIn(db_);
    holder_ = seen;
    return WriteStatus::success();
}

std::optional<WriteStatus> SqliteKeyValueStore::lostHoldRefusal() {
    if (!holder_) return std::nullopt;
    auto stored = storedHolder(db_);
    if (!stored) return WriteStatus::failure(stored.error());
    if (stored.value() && sameProcess(*stored.value(), *holder_)) return std::nullopt;
    return WriteStatus::failure(stored.value() ? "another window took the store over (" +
                                                     describeHolder(*stored.value()) + ")"
                                               : std::string("another window took the store over"));
}

void SqliteKeyValueStore::releaseHold() {
    if (!holder_ || readOnly() || !db_) return;
    if (execute(db_, "BEGIN IMMEDIATE") != SQLITE_OK) return;
    if (!lostHoldRefusal()) execute(db_, "DELETE FROM store_holder WHERE id = 1");
    execute(db_, "COMMIT");
    holder_.reset();
}

}  // namespace voltaro

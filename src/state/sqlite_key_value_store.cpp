#include "state/sqlite_key_value_store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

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

// Runs a statement that needs no parameters; true when it ran to completion.
int execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// "ok" from quick_check, or why not. Reading the whole file is how damage past the header
// shows up before any value is trusted.
int checkIntegrity(sqlite3* db, bool& sound) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    if (code != SQLITE_OK) return code;
    sound = false;
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        sound = text && std::string(reinterpret_cast<const char*>(text)) == "ok";
        code = SQLITE_OK;
    } else if (code == SQLITE_DONE) {
        code = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return code;
}

OpenAttempt tryOpen(const std::string& path) {
    OpenAttempt attempt;
    int code = sqlite3_open_v2(path.c_str(), &attempt.db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](int failed) {
        attempt.damaged = isDamageCode(failed);
        attempt.error = attempt.db ? sqlite3_errmsg(attempt.db) : sqlite3_errstr(failed);
        sqlite3_close(attempt.db);
        attempt.db = nullptr;
        return attempt;
    };
    if (code != SQLITE_OK) return fail(code);
    sqlite3_extended_result_codes(attempt.db, 1);
    // Another instance of the application may hold the file for a moment.
    sqlite3_busy_timeout(attempt.db, 2000);
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                            "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT)"}) {
        code = execute(attempt.db, sql);
        if (code != SQLITE_OK) return fail(code);
    }
    bool sound = false;
    code = checkIntegrity(attempt.db, sound);
    if (code != SQLITE_OK) return fail(code);
    if (!sound) {
        attempt.damaged = true;
        attempt.error = "the integrity check failed";
        sqlite3_close(attempt.db);
        attempt.db = nullptr;
    }
    return attempt;
}

// SQLite binds a null pointer as NULL; an empty text must stay a text.
void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text(statement, index, text.data() ? text.data() : "",
                      static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string wallMillisecondsText() {
    using namespace std::chrono;
    return std::to_string(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Moves the file and its journal files aside; the journals belong to the damaged file and
// must not be replayed into the new one. Returns the new name, or empty on failure.
std::string moveAside(const std::string& path, std::string& error) {
    std::string target = path + ".damaged-" + wallMillisecondsText();
    std::error_code code;
    for (int n = 1; fs::exists(target, code); ++n) {
        target = path + ".damaged-" + wallMillisecondsText() + "-" + std::to_string(n);
    }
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
    if (!parent.empty()) fs::create_directories(parent, code);
    if (code)
        return R::failure("cannot create the folder " + parent.string() + ": " + code.message());

    OpenAttempt attempt = tryOpen(path);
    std::string setAside;
    if (!attempt.db && attempt.damaged) {
        std::string moveError;
        setAside = moveAside(path, moveError);
        if (setAside.empty()) {
            return R::failure("the store " + path + " is damaged (" + attempt.error +
                              ") and could not be moved aside: " + moveError);
        }
        std::cerr << "voltaro: the store " << path << " could not be read (" << attempt.error
                  << "); it was moved to " << setAside << " and a new store was started\n";
        attempt = tryOpen(path);
    }
    if (!attempt.db) return R::failure("cannot open the store " + path + ": " + attempt.error);
    return R::success(
        std::unique_ptr<SqliteKeyValueStore>(new SqliteKeyValueStore(attempt.db, path, setAside)));
}

SqliteKeyValueStore::SqliteKeyValueStore(sqlite3* db, std::string path, std::string setAsidePath)
    : db_(db), path_(std::move(path)), setAsidePath_(std::move(setAsidePath)) {
    sqlite3_prepare_v3(db_, "SELECT value FROM kv WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                       &select_, nullptr);
    sqlite3_prepare_v3(db_,
                       "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                       -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
    sqlite3_prepare_v3(db_, "DELETE FROM kv WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                       &delete_, nullptr);
}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_finalize(delete_);
    sqlite3_close(db_);
}

std::string SqliteKeyValueStore::lastError() const {
    return sqlite3_errmsg(db_);
}

Result<std::optional<std::string>> SqliteKeyValueStore::get(std::string_view key) {
    using R = Result<std::optional<std::string>>;
    if (!select_) return R::failure(lastError());
    sqlite3_reset(select_);
    bindText(select_, 1, key);
    const int code = sqlite3_step(select_);
    R result = R::success(std::nullopt);
    if (code == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select_, 0));
        const int size = sqlite3_column_bytes(select_, 0);
        result = R::success(text ? std::string(text, static_cast<size_t>(size)) : std::string());
    } else if (code != SQLITE_DONE) {
        result = R::failure(lastError());
    }
    sqlite3_reset(select_);
    sqlite3_clear_bindings(select_);
    return result;
}

WriteStatus SqliteKeyValueStore::set(std::string_view key, std::string_view value) {
    if (!upsert_) return WriteStatus::failure(lastError());
    sqlite3_reset(upsert_);
    bindText(upsert_, 1, key);
    bindText(upsert_, 2, value);
    const int code = sqlite3_step(upsert_);
    WriteStatus status =
        code == SQLITE_DONE ? WriteStatus::success() : WriteStatus::failure(lastError());
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    return status;
}

WriteStatus SqliteKeyValueStore::remove(std::string_view key) {
    if (!delete_) return WriteStatus::failure(lastError());
    sqlite3_reset(delete_);
    bindText(delete_, 1, key);
    const int code = sqlite3_step(delete_);
    WriteStatus status =
        code == SQLITE_DONE ? WriteStatus::success() : WriteStatus::failure(lastError());
    sqlite3_reset(delete_);
    sqlite3_clear_bindings(delete_);
    return status;
}

}  // namespace voltaro

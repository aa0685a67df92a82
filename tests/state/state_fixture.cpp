/*
 * Gives the state tests scratch folders, whole-file reads and writes, checked access to a store,
 * and a writer process killed in mid-work. A store that fails to open or read is recorded as a
 * gtest failure and the helper still returns, so the calling test goes on with a null or empty
 * result.
 */
#include "state_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <random>
#include <sstream>

namespace voltaro::testing {

TempDir::TempDir() {
    std::random_device random;
    // The process id and a random number keep test programs running side by side out of each
    // other's folders.
    path_ = std::filesystem::temp_directory_path() /
            ("voltaro-state-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // With an error_code, a failed removal cannot throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::unique_ptr<SqliteKeyValueStore> openStore(const std::string& path) {
    auto opened = SqliteKeyValueStore::open(path);
    EXPECT_TRUE(opened.ok()) << opened.error();
    return opened ? std::move(opened).value() : nullptr;
}

std::optional<std::string> valueOf(KeyValueStore& store, const std::string& key) {
    auto read = store.get(key);
    EXPECT_TRUE(read.ok()) << read.error();
    return read ? read.value() : std::nullopt;
}

void runSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// If the pipe or the fork fails, the result stays empty with killedBySignal false.
KilledWriter killWriterAfter(std::size_t confirmations,
                             const std::function<void(const ConfirmFn& confirm)>& writer) {
    KilledWriter result;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return result;
    const pid_t child = ::fork();
    if (child < 0) return result;
    if (child == 0) {
        ::close(pipeEnds[0]);
        writer([&](unsigned n) {
            if (::write(pipeEnds[1], &n, sizeof n) != sizeof n) ::_exit(5);
        });
        ::_exit(6);  // a writer that returns has stopped on its own
    }
    ::close(pipeEnds[1]);
    unsigned n = 0;
    // The parent's copy of the write end is closed by now, so read returns 0 once the child is
    // gone instead of blocking for ever; a writer that stops early ends this loop short of the
    // count.
    while (result.confirmed.size() < confirmations &&
           ::read(pipeEnds[0], &n, sizeof n) == sizeof n) {
        result.confirmed.push_back(n);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &result.status, 0);
    while (::read(pipeEnds[0], &n, sizeof n) == sizeof n) result.confirmed.push_back(n);
    ::close(pipeEnds[0]);
    // A child that left by itself, with 5 after a failed pipe write or 6 after returning, leaves
    // this false.
    result.killedBySignal = WIFSIGNALED(result.status);
    return result;
}

}  // namespace voltaro::testing

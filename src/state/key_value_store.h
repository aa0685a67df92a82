#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/result.h"

namespace voltaro {

// Whether a write was made; when not, the store's reason, for the user to see.
struct WriteStatus {
    std::optional<std::string> error;
    // The store's file was deleted or replaced while open: nothing more goes into it.
    bool storeReplaced = false;

    static WriteStatus success() { return {}; }
    static WriteStatus failure(std::string reason) { return {std::move(reason)}; }
    static WriteStatus replaced(std::string reason) { return {std::move(reason), true}; }
    bool ok() const { return !error.has_value(); }
    explicit operator bool() const { return ok(); }
};

// One change of a write made of several: the value to store, or none to remove the key.
struct KeyWrite {
    std::string key;
    std::optional<std::string> value;
};

// Text values under text keys, kept between runs. Every key the application uses begins with
// "circuit-simulator:".
class KeyValueStore {
  public:
    virtual ~KeyValueStore() = default;
    // The value under key, none when there is no such key, or a failure when the store
    // could not be read.
    virtual Result<std::optional<std::string>> get(std::string_view key) = 0;
    virtual WriteStatus set(std::string_view key, std::string_view value) = 0;
    // Removing a key that is not there succeeds.
    virtual WriteStatus remove(std::string_view key) = 0;
    // Makes all the changes, in order, or none of them: for keys that only make sense
    // together (a project list and the id of its open project).
    virtual WriteStatus writeAll(const std::vector<KeyWrite>& writes) = 0;
    // After a write answered storeReplaced: opens whatever is at the store's place now (a new
    // file, or a fresh store where the file was deleted), leaving the old one alone. A store
    // that cannot be replaced says so.
    virtual WriteStatus reopen() { return WriteStatus::failure("this store cannot be reopened"); }
};

}  // namespace voltaro

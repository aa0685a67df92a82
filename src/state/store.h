#pragma once
// The store pattern every view follows: one immutable state value, replaced whole by the
// owner's named actions, with observers told the new and the previous value.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace voltaro {

// Calling it stops the subscription; safe to call twice, or after the store is gone.
using Unsubscribe = std::function<void()>;

// Holds one State. Only Owner (the class whose actions build the next state) may replace it.
template <typename State, typename Owner>
class Store {
  public:
    using Observer = std::function<void(const State& now, const State& before)>;

    explicit Store(State initial = State{})
        : current_(std::make_shared<const State>(std::move(initial))),
          observers_(std::make_shared<Observers>()) {}

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const State& state() const { return *current_; }
    // The current state as a shared value: stays valid after later replacements.
    std::shared_ptr<const State> snapshot() const { return current_; }

    Unsubscribe subscribe(Observer observer) {
        auto entry = std::make_shared<Entry>(Entry{std::move(observer), true});
        const std::uint64_t key = observers_->nextKey++;
        observers_->entries.emplace(key, entry);
        std::weak_ptr<Observers> weak = observers_;
        return [weak, key, entry]() {
            entry->active = false;
            if (auto observers = weak.lock()) observers->entries.erase(key);
        };
    }

  private:
    friend Owner;

    struct Entry {
        Observer observer;
        bool active;
    };
    struct Observers {
        std::map<std::uint64_t, std::shared_ptr<Entry>> entries;
        std::uint64_t nextKey = 1;
    };

    void replace(State next) {
        // Both values stay alive through the notification even if an observer replaces the
        // state again; observers added or removed meanwhile are honoured.
        std::shared_ptr<const State> before = current_;
        std::shared_ptr<const State> now = std::make_shared<const State>(std::move(next));
        current_ = now;
        std::vector<std::shared_ptr<Entry>> entries;
        entries.reserve(observers_->entries.size());
        for (const auto& [key, entry] : observers_->entries) entries.push_back(entry);
        for (const auto& entry : entries) {
            if (entry->active) entry->observer(*now, *before);
        }
    }

    std::shared_ptr<const State> current_;
    std::shared_ptr<Observers> observers_;
};

}  // namespace voltaro

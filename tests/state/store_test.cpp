#include "state/store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voltaro {
namespace {

struct Counter {
    int value = 0;
};

// The owner of a Store: only it can replace the state.
class CounterStore {
  public:
    const Counter& state() const { return store_.state(); }
    Unsubscribe subscribe(Store<Counter, CounterStore>::Observer observer) {
        return store_.subscribe(std::move(observer));
    }
    void set(int value) { store_.replace(Counter{value}); }

  private:
    Store<Counter, CounterStore> store_;
};

TEST(Store, ObserversGetTheNewAndThePreviousState) {
    CounterStore store;
    std::vector<std::pair<int, int>> seen;
    auto stop = store.subscribe([&](const Counter& now, const Counter& before) {
        seen.emplace_back(now.value, before.value);
    });
    store.set(1);
    store.set(5);
    EXPECT_EQ(store.state().value, 5);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 0}, {5, 1}}));

    stop();
    store.set(9);
    EXPECT_EQ(seen.size(), 2u);
    stop();  // a second call is harmless
}

TEST(Store, AnObserverMayReplaceTheStateOrUnsubscribeAnotherWhileBeingNotified) {
    CounterStore store;
    std::vector<int> second;
    Unsubscribe stopSecond;
    auto stopFirst = store.subscribe([&](const Counter& now, const Counter&) {
        if (now.value == 1) {
            stopSecond();
            store.set(2);  // nested change
        }
    });
    stopSecond =
        store.subscribe([&](const Counter& now, const Counter&) { second.push_back(now.value); });
    store.set(1);
    EXPECT_EQ(store.state().value, 2);
    // Removed before its turn in the first notification, so it saw neither change.
    EXPECT_TRUE(second.empty());
    stopFirst();
}

}  // namespace
}  // namespace voltaro

#pragma once
// A value worked out from shared immutable states (a circuit's lists, a solve), kept while
// the states are the same objects: comparing the pointers is all a frame then costs.

#include <optional>
#include <tuple>
#include <utility>

namespace voltaro {

template <typename Value, typename... Keys>
class KeptFor {
  public:
    // The kept value when it was made from exactly these keys, else `make()`, kept in turn.
    template <typename Make>
    const Value& get(const Keys&... keys, Make&& make) {
        if (!value_ || keys_ != std::tie(keys...)) {
            keys_ = std::tuple<Keys...>(keys...);
            value_.reset();
            value_.emplace(std::forward<Make>(make)());
        }
        return *value_;
    }

  private:
    std::tuple<Keys...> keys_;
    std::optional<Value> value_;
};

}  // namespace voltaro

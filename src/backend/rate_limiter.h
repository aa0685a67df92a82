#pragma once
// A token bucket per client: each request takes a token; tokens come back at a steady rate
// up to the bucket's size, so a short burst passes and a flood is refused.

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace voltaro::backend {

struct RateLimit {
    // 60 a minute: a minute's worth may come at once, then one a second.
    double burst = 60;             // tokens a full bucket holds
    double tokensPerSecond = 1.0;  // refill
};

class RateLimiter {
  public:
    // clockSeconds: any monotonic clock; tests pass a fake one.
    RateLimiter(RateLimit limit, std::function<double()> clockSeconds);
    // Takes a token from the client's bucket; false when it is empty.
    bool allow(const std::string& client);

  private:
    struct Bucket {
        double tokens = 0;
        double at = 0;
    };
    RateLimit limit_;
    std::function<double()> clock_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

}  // namespace voltaro::backend

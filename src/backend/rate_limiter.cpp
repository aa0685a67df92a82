/*
 * Answers whether a client may make one more request now, topping up its bucket for the time since
 * its last call and then taking a token, all under one mutex.
 */
#include "backend/rate_limiter.h"

#include <algorithm>

namespace voltaro::backend {

namespace {

// Full buckets carry no information; past this many clients they are forgotten.
constexpr std::size_t MAX_TRACKED_CLIENTS = 10000;

}  // namespace

RateLimiter::RateLimiter(RateLimit limit, std::function<double()> clockSeconds)
    : limit_(limit), clock_(std::move(clockSeconds)) {}

bool RateLimiter::allow(const std::string& client) {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    auto refill = [&](Bucket& bucket) {
        const double elapsed = std::max(0.0, now - bucket.at);
        bucket.tokens = std::min(limit_.burst, bucket.tokens + elapsed * limit_.tokensPerSecond);
        bucket.at = now;
    };
    // Once topped up, a full bucket equals the one a new client gets, so erasing it changes no
    // answer.
    if (buckets_.size() >= MAX_TRACKED_CLIENTS && buckets_.count(client) == 0) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            refill(it->second);
            it = it->second.tokens >= limit_.burst ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = buckets_.try_emplace(client, Bucket{limit_.burst, now});
    Bucket& bucket = it->second;
    if (!fresh) refill(bucket);
    // With the default limits, 60 calls at one instant pass and the 61st is refused.
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

}  // namespace voltaro::backend

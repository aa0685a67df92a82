/*
 * Keeps the bounds of a sliding run of points in four queues, one per bound. push drops the
 * candidates a new point makes useless, dropBefore removes expired ones from the front, and extent
 * reads the four fronts.
 */
#include "ui/plots/sliding_extent.h"

#include <cmath>
#include <functional>

namespace voltaro {

namespace {

using Queue = std::deque<SlidingExtent::Entry>;

// Adds value after dropping the candidates it makes useless: those no better than it, which
// leave before it does.
template <typename Better>
void pushBound(Queue& queue, std::uint64_t ordinal, double value, Better better) {
    while (!queue.empty() && !better(queue.back().value, value)) queue.pop_back();
    // For a minimum, pushing 5, 3, 4 leaves 3, 4: once 3 expires, 4 is the bound.
    queue.push_back({ordinal, value});
}

void dropBound(Queue& queue, std::uint64_t ordinal) {
    while (!queue.empty() && queue.front().ordinal < ordinal) queue.pop_front();
}

}  // namespace

void SlidingExtent::push(std::uint64_t ordinal, const QPointF& point) {
    // A NaN would compare false with every candidate and empty the queues.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y())) return;
    pushBound(minX_, ordinal, point.x(), std::less<double>());
    pushBound(maxX_, ordinal, point.x(), std::greater<double>());
    pushBound(minY_, ordinal, point.y(), std::less<double>());
    pushBound(maxY_, ordinal, point.y(), std::greater<double>());
}

void SlidingExtent::dropBefore(std::uint64_t ordinal) {
    for (Queue* queue : {&minX_, &maxX_, &minY_, &maxY_}) dropBound(*queue, ordinal);
}

void SlidingExtent::clear() {
    for (Queue* queue : {&minX_, &maxX_, &minY_, &maxY_}) queue->clear();
}

Extent SlidingExtent::extent() const {
    Extent extent;
    // The newest point is last in all four queues, so they run empty together and one test is
    // enough.
    if (minX_.empty()) return extent;
    extent.add(QPointF(minX_.front().value, minY_.front().value));
    extent.add(QPointF(maxX_.front().value, maxY_.front().value));
    return extent;
}

}  // namespace voltaro

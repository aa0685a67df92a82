#pragma once

#include <QPointF>

#include <cstdint>
#include <deque>

#include "ui/plots/chart_style.h"

namespace voltaro {

// The extent of a run of points that gains points at its end and loses them at its start, as a
// live plot's window does. Rescanning every point each tick was a visible share of the plot's
// cost; here each point is added and removed once (a monotonic queue per bound).
class SlidingExtent {
  public:
    // Adds the point numbered `ordinal` (larger than every one before); like Extent::add, a
    // point that is not finite counts for nothing.
    void push(std::uint64_t ordinal, const QPointF& point);
    // Forgets the points numbered below `ordinal`.
    void dropBefore(std::uint64_t ordinal);
    void clear();
    // The same extent as Extent::add over the points kept.
    Extent extent() const;

    struct Entry {
        std::uint64_t ordinal = 0;
        double value = 0;
    };

  private:
    // Candidates for each bound, oldest first: no entry is beaten by a later one, so the
    // front is the bound.
    std::deque<Entry> minX_, maxX_, minY_, maxY_;
};

}  // namespace voltaro

#include "analysis/dense_matrix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace voltaro {

namespace {

// Whether four values are all 0 (either sign; NaN is not), without a branch for each:
// circuit matrices are mostly zeros.
bool allZero(double a, double b, double c, double d) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(a) | std::bit_cast<std::uint64_t>(b) |
                               std::bit_cast<std::uint64_t>(c) | std::bit_cast<std::uint64_t>(d);
    return (bits << 1) == 0;
}

}  // namespace

void DenseSystem::reset(std::size_t size) {
    size_ = size;
    matrix_.assign(size * size, 0.0);
    rhs_.assign(size, 0.0);
}

bool DenseSystem::solve(std::vector<double>& x) {
    const std::size_t m = size_;
    pivots_.assign(m, 0);
    upperStarts_.assign(1, 0);
    upperStarts_.reserve(m + 1);
    upper_.clear();
    upper_.reserve(4 * m);
    lowerStarts_.assign(1, 0);
    lowerStarts_.reserve(m + 1);
    lower_.clear();
    lower_.reserve(4 * m);
    for (std::size_t c = 0; c < m; ++c) {
        // Circuit matrices are mostly zeros: one walk down the column finds both the pivot and
        // the rows below that elimination changes. The first of equal largest values wins; a
        // NaN never beats anything, and counts as a non-zero.
        std::size_t pivotRow = c;
        double largest = std::fabs(at(c, c));
        columnRows_.clear();
        auto take = [&](std::size_t r) {
            const double entry = at(r, c);
            if (entry == 0.0) return;
            columnRows_.push_back(r);
            if (std::fabs(entry) > largest) {
                largest = std::fabs(entry);
                pivotRow = r;
            }
        };
        std::size_t r = c + 1;
        for (; r + 4 <= m; r += 4) {
            const double* entry = &at(r, c);
            if (allZero(entry[0], entry[m], entry[2 * m], entry[3 * m])) continue;
            for (std::size_t k = r; k < r + 4; ++k) take(k);
        }
        for (; r < m; ++r) take(r);
        if (largest < SMALLEST_PIVOT) return false;
        pivots_[c] = pivotRow;
        if (pivotRow != c) {
            // Columns left of c are done with: only L's factors, kept apart, lived there.
            std::swap_ranges(&at(c, c), &at(c, 0) + m, &at(pivotRow, c));
            // The pivot row's place now holds row c, which elimination changes only if it has
            // a non-zero in this column.
            if (at(pivotRow, c) == 0.0) std::erase(columnRows_, pivotRow);
        }

        // Row c is final now: later steps swap and update only the rows below it.
        const double* row = &at(c, 0);
        std::size_t s = c + 1;
        for (; s + 4 <= m; s += 4) {
            if (allZero(row[s], row[s + 1], row[s + 2], row[s + 3])) continue;
            for (std::size_t k = s; k < s + 4; ++k) {
                if (row[k] != 0.0) upper_.push_back({k, row[k]});
            }
        }
        for (; s < m; ++s) {
            if (row[s] != 0.0) upper_.push_back({s, row[s]});
        }
        upperStarts_.push_back(upper_.size());
        const Factor* top = upper_.data() + upperStarts_[c];
        const Factor* topEnd = upper_.data() + upper_.size();
        const double pivot = at(c, c);
        for (std::size_t below : columnRows_) {
            const double factor = at(below, c) / pivot;
            if (factor == 0.0) continue;
            // Kept with the row's place at this step: the substitution swaps b as it goes.
            lower_.push_back({below, factor});
            double* updated = &at(below, 0);
            for (const Factor* u = top; u != topEnd; ++u) updated[u->index] -= factor * u->value;
        }
        lowerStarts_.push_back(lower_.size());
    }
    x = rhs_;
    substitute(x);
    return true;
}

void DenseSystem::solveAgain(std::vector<double>& b) const {
    substitute(b);
}

// Each column's row swap, then its L factors, then U backwards: each row of b takes the same
// operations in the same order as if it had been eliminated beside the matrix.
void DenseSystem::substitute(std::vector<double>& b) const {
    const std::size_t m = size_;
    for (std::size_t c = 0; c < m; ++c) {
        if (pivots_[c] != c) std::swap(b[c], b[pivots_[c]]);
        const double top = b[c];
        for (std::size_t k = lowerStarts_[c]; k < lowerStarts_[c + 1]; ++k) {
            b[lower_[k].index] -= lower_[k].value * top;
        }
    }
    for (std::size_t r = m; r-- > 0;) {
        double sum = 0.0;
        // Only the non-zeros: that keeps a NaN in one unknown out of the unknowns it does
        // not touch.
        for (std::size_t k = upperStarts_[r]; k < upperStarts_[r + 1]; ++k) {
            sum += upper_[k].value * b[upper_[k].index];
        }
        b[r] = (b[r] - sum) / matrix_[r * m + r];
    }
}

}  // namespace voltaro

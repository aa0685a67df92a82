#include "analysis/dense_matrix.h"

#include <algorithm>
#include <cmath>

namespace voltaro {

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
    for (std::size_t c = 0; c < m; ++c) {
        // The first of equal largest values wins; a NaN never beats anything.
        std::size_t pivotRow = c;
        double largest = std::fabs(at(c, c));
        for (std::size_t r = c + 1; r < m; ++r) {
            double value = std::fabs(at(r, c));
            if (value > largest) {
                largest = value;
                pivotRow = r;
            }
        }
        if (largest < SMALLEST_PIVOT) return false;
        pivots_[c] = pivotRow;
        if (pivotRow != c) std::swap_ranges(&at(c, 0), &at(c, 0) + m, &at(pivotRow, 0));

        // Circuit matrices are mostly zeros: only the pivot row's non-zero columns can change
        // the rows below, so the update walks those alone.
        pivotColumns_.clear();
        for (std::size_t s = c + 1; s < m; ++s) {
            if (at(c, s) != 0.0) pivotColumns_.push_back(s);
        }
        // Row c is final now: later steps swap and update only the rows below it.
        for (std::size_t s : pivotColumns_) upper_.push_back({s, at(c, s)});
        upperStarts_.push_back(upper_.size());
        const double pivot = at(c, c);
        for (std::size_t r = c + 1; r < m; ++r) {
            // A zero gives a zero factor: skip the division too.
            if (at(r, c) == 0.0) continue;
            double factor = at(r, c) / pivot;
            at(r, c) = factor;
            if (factor == 0.0) continue;
            double* row = &at(r, 0);
            const double* top = &at(c, 0);
            for (std::size_t s : pivotColumns_) row[s] -= factor * top[s];
        }
    }
    // L's factors move with their rows when later columns swap rows, so they are gathered
    // once the swaps are done.
    lowerStarts_.assign(1, 0);
    lowerStarts_.reserve(m + 1);
    lower_.clear();
    lower_.reserve(upper_.size());
    for (std::size_t c = 0; c < m; ++c) {
        for (std::size_t r = c + 1; r < m; ++r) {
            if (at(r, c) != 0.0) lower_.push_back({r, at(r, c)});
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

// The row swaps, then L and U in turn: each row of b takes the same operations in the same
// order as if it had been eliminated beside the matrix.
void DenseSystem::substitute(std::vector<double>& b) const {
    const std::size_t m = size_;
    for (std::size_t c = 0; c < m; ++c) {
        if (pivots_[c] != c) std::swap(b[c], b[pivots_[c]]);
    }
    for (std::size_t c = 0; c < m; ++c) {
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

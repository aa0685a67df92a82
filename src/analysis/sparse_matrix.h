#pragma once

#include <cstddef>
#include <vector>

namespace voltaro {

// A square linear system A x = b gathered as (row, column, value) entries and factored by
// KLU, the sparse LU made for circuit matrices: memory and time follow the entries and their
// fill-in rather than the square of the size. Entries added twice at one place are summed in
// the order they were added, as a dense matrix would sum them.
class SparseSystem {
  public:
    enum class Outcome { Solved, Singular, TooLarge, TooDense };

    // Entries of L and U together above which a factorisation is refused rather than left to
    // exhaust memory (about 12 bytes each): a grid-like circuit of 200,000 unknowns needs
    // about a tenth of this, a randomly cross-wired one far more.
    static constexpr double MAX_FACTOR_ENTRIES = 4e7;
    // Estimated floating-point operations of one factorisation above which it is refused: at
    // the rate KLU reaches here that is about a second per solve, too slow for a live tick.
    static constexpr double MAX_FACTOR_FLOPS = 2e9;
    // The dense elimination's floor, applied to the pivots of U.
    static constexpr double SMALLEST_PIVOT = 1e-12;

    SparseSystem();
    ~SparseSystem();
    SparseSystem(const SparseSystem&) = delete;
    SparseSystem& operator=(const SparseSystem&) = delete;

    // An all-zero size × size system; the storage is kept for the next one.
    void reset(std::size_t size);

    std::size_t size() const { return rhs_.size(); }
    void add(std::size_t row, std::size_t column, double value) {
        entries_.push_back(Entry{static_cast<int>(row), static_cast<int>(column), value});
    }
    void addRhs(std::size_t row, double value) { rhs_[row] += value; }
    double rhs(std::size_t row) const { return rhs_[row]; }

    // Leaves x undefined unless the outcome is Solved. The factors are kept for solveAgain
    // until the next reset.
    Outcome solve(std::vector<double>& x);

    // Solves A x = b for another right-hand side with the factors of the last solve; b is
    // replaced by x.
    void solveAgain(std::vector<double>& b);

  private:
    struct Entry {
        int row;
        int column;
        double value;
    };
    void compress();
    void freeFactors();

    std::vector<Entry> entries_, byRow_;
    std::vector<double> rhs_;
    // Compressed columns, rows ascending within each column.
    std::vector<int> columnStarts_, rowIndices_, counts_;
    std::vector<double> values_;
    struct Klu;
    Klu* klu_;
};

}  // namespace voltaro

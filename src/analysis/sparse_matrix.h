#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "analysis/mna_stamps.h"

namespace voltaro {

class SparsePatterns;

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

    // With `patterns`, a system whose entries sit where those of an earlier solve sat takes
    // that solve's pattern and KLU analysis instead of working them out again.
    explicit SparseSystem(SparsePatterns* patterns = nullptr);
    ~SparseSystem();
    SparseSystem(const SparseSystem&) = delete;
    SparseSystem& operator=(const SparseSystem&) = delete;

    // An all-zero size × size system; the storage is kept for the next one.
    void reset(std::size_t size);

    std::size_t size() const { return rhs_.size(); }
    void add(std::size_t row, std::size_t column, double value) {
        entries_.push_back(MatrixEntry{static_cast<int>(row), static_cast<int>(column), value});
    }
    void addRhs(std::size_t row, double value) { rhs_[row] += value; }
    double rhs(std::size_t row) const { return rhs_[row]; }
    // The entries and the right-hand side as they were added.
    const std::vector<MatrixEntry>& entries() const { return entries_; }
    const std::vector<double>& rhsValues() const { return rhs_; }

    // Leaves x undefined unless the outcome is Solved. The factors are kept for solveAgain
    // until the next reset.
    Outcome solve(std::vector<double>& x);

    // Solves A x = b for another right-hand side with the factors of the last solve; b is
    // replaced by x.
    void solveAgain(std::vector<double>& b);

    struct Pattern;

  private:
    std::shared_ptr<const Pattern> patternOfEntries();
    void freeFactors();

    SparsePatterns* patterns_;
    std::vector<MatrixEntry> entries_;
    std::vector<double> rhs_;
    std::vector<double> values_;
    std::shared_ptr<const Pattern> pattern_;  // of the last solve, with its analysis
    struct Klu;
    Klu* klu_;
};

// The patterns of the last few sparse solves and KLU's analysis of each: a circuit solved
// again with only its values changed repeats the same few patterns (one per diode state it
// passes through). Safe to share between threads; a system that finds it busy works alone.
class SparsePatterns {
  public:
    // Bytes the kept patterns may take together; the least recently used go first, though
    // the latest is always kept.
    static constexpr std::size_t MAX_BYTES = 64 << 20;

    // `capacity`: the patterns kept, at least as many as one solve passes through, or each
    // solve would drop the pattern the next one needs first.
    explicit SparsePatterns(std::size_t capacity) : capacity_(capacity) {}

  private:
    friend class SparseSystem;
    void keep(std::shared_ptr<const SparseSystem::Pattern> pattern);

    std::size_t capacity_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<const SparseSystem::Pattern>> kept_;  // most recent last
};

}  // namespace voltaro

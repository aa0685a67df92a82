#include "analysis/sparse_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <klu.h>

namespace voltaro {

namespace {

struct FreeSymbolic {
    void operator()(klu_symbolic* symbolic) const {
        klu_common common;
        klu_defaults(&common);
        klu_free_symbolic(&symbolic, &common);
    }
};

std::uint64_t positionOf(const MatrixEntry& e) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.row)) << 32 |
           static_cast<std::uint32_t>(e.column);
}

}  // namespace

// Where a system's entries go in compressed columns (rows ascending within each column), and
// KLU's analysis of that pattern.
struct SparseSystem::Pattern {
    std::size_t size = 0;
    // Row and column of each entry in the order they were added; kept only to recognise the
    // same entries again.
    std::vector<std::uint64_t> positions;
    // The compressed place of each entry in the order added: ~place for the first entry at its
    // place, which sets the value the later ones add to.
    std::vector<int> places;
    std::vector<int> columnStarts, rowIndices;
    std::unique_ptr<klu_symbolic, FreeSymbolic> symbolic;

    // What keeping it takes, KLU's analysis counted as a few numbers per row.
    std::size_t bytes() const {
        return positions.size() * sizeof(std::uint64_t) +
               (places.size() + columnStarts.size() + rowIndices.size()) * sizeof(int) +
               8 * size * sizeof(int);
    }

    bool sameAs(std::size_t n, const std::vector<MatrixEntry>& entries) const {
        if (size != n || positions.size() != entries.size()) return false;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (positions[k] != positionOf(entries[k])) return false;
        }
        return true;
    }
};

struct SparseSystem::Klu {
    klu_common common;
    klu_numeric* numeric = nullptr;
};

SparseSystem::SparseSystem(SparsePatterns* patterns) : patterns_(patterns), klu_(new Klu) {
    klu_defaults(&klu_->common);
}

SparseSystem::~SparseSystem() {
    freeFactors();
    delete klu_;
}

void SparseSystem::freeFactors() {
    if (klu_->numeric) klu_free_numeric(&klu_->numeric, &klu_->common);
}

void SparseSystem::reset(std::size_t size) {
    freeFactors();
    pattern_.reset();
    entries_.clear();
    rhs_.assign(size, 0.0);
}

// Two stable counting sorts of the entries' indices, by row and then by column, put them in
// column order with rows ascending and repeats of one place in the order they were added.
std::shared_ptr<const SparseSystem::Pattern> SparseSystem::patternOfEntries() {
    if (patterns_) {
        std::unique_lock lock(patterns_->mutex_, std::try_to_lock);
        if (lock) {
            auto& kept = patterns_->kept_;
            for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
                if (!(*it)->sameAs(size(), entries_)) continue;
                auto found = *it;
                // The most recently used goes last.
                const auto place = std::next(it).base();
                std::rotate(place, std::next(place), kept.end());
                return found;
            }
        }
    }
    const std::size_t n = size();
    auto pattern = std::make_shared<Pattern>();
    pattern->size = n;
    {
        std::vector<int> counts(n + 1), byRow(entries_.size()), byColumn(entries_.size());
        for (const MatrixEntry& e : entries_) ++counts[static_cast<std::size_t>(e.row) + 1];
        for (std::size_t k = 1; k <= n; ++k) counts[k] += counts[k - 1];
        for (std::size_t k = 0; k < entries_.size(); ++k) {
            byRow[static_cast<std::size_t>(counts[static_cast<std::size_t>(entries_[k].row)]++)] =
                static_cast<int>(k);
        }
        std::fill(counts.begin(), counts.end(), 0);
        for (const MatrixEntry& e : entries_) ++counts[static_cast<std::size_t>(e.column) + 1];
        for (std::size_t k = 1; k <= n; ++k) counts[k] += counts[k - 1];
        for (int k : byRow) {
            const auto column =
                static_cast<std::size_t>(entries_[static_cast<std::size_t>(k)].column);
            byColumn[static_cast<std::size_t>(counts[column]++)] = k;
        }
        std::vector<int>().swap(byRow);

        pattern->columnStarts.assign(n + 1, 0);
        pattern->places.resize(entries_.size());
        const MatrixEntry* previous = nullptr;
        for (int k : byColumn) {
            const MatrixEntry& e = entries_[static_cast<std::size_t>(k)];
            int& place = pattern->places[static_cast<std::size_t>(k)];
            if (previous && previous->row == e.row && previous->column == e.column) {
                place = static_cast<int>(pattern->rowIndices.size()) - 1;
            } else {
                place = ~static_cast<int>(pattern->rowIndices.size());
                pattern->rowIndices.push_back(e.row);
                ++pattern->columnStarts[static_cast<std::size_t>(e.column) + 1];
            }
            previous = &e;
        }
    }
    for (std::size_t k = 1; k <= n; ++k) pattern->columnStarts[k] += pattern->columnStarts[k - 1];

    klu_common& common = klu_->common;
    pattern->symbolic.reset(klu_analyze(static_cast<int>(n), pattern->columnStarts.data(),
                                        pattern->rowIndices.data(), &common));
    if (pattern->symbolic && patterns_) {
        pattern->positions.resize(entries_.size());
        for (std::size_t k = 0; k < entries_.size(); ++k) {
            pattern->positions[k] = positionOf(entries_[k]);
        }
        patterns_->keep(pattern);
    }
    return pattern;
}

void SparsePatterns::keep(std::shared_ptr<const SparseSystem::Pattern> pattern) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock) return;
    kept_.push_back(std::move(pattern));
    std::size_t bytes = 0;
    for (const auto& kept : kept_) bytes += kept->bytes();
    while (kept_.size() > 1 && (kept_.size() > capacity_ || bytes > MAX_BYTES)) {
        bytes -= kept_.front()->bytes();
        kept_.erase(kept_.begin());
    }
}

SparseSystem::Outcome SparseSystem::solve(std::vector<double>& x) {
    const int n = static_cast<int>(size());
    if (n == 0) {
        x.clear();
        return Outcome::Solved;
    }
    klu_common& common = klu_->common;
    // Unscaled, so that the pivots of U are in the matrix's own units and the dense floor
    // means the same here. Circuit matrices mix conductances of every size with the ones of
    // sources and switches: KLU's usual pivot tolerance of 0.001 keeps diagonal pivots that
    // lose digits there, 0.1 keeps its pivots close to those of dense elimination.
    common.scale = 0;
    common.tol = 0.1;
    auto failed = [&]() {
        return common.status == KLU_OUT_OF_MEMORY || common.status == KLU_TOO_LARGE
                   ? Outcome::TooLarge
                   : Outcome::Singular;
    };

    freeFactors();
    pattern_ = patternOfEntries();
    klu_symbolic* symbolic = pattern_->symbolic.get();
    if (!symbolic) {
        pattern_.reset();
        return failed();
    }
    if (symbolic->lnz + symbolic->unz > MAX_FACTOR_ENTRIES) return Outcome::TooLarge;
    if (symbolic->est_flops > MAX_FACTOR_FLOPS) return Outcome::TooDense;

    // Repeats at one place are summed in the order they were added.
    values_.resize(pattern_->rowIndices.size());
    const std::vector<int>& places = pattern_->places;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        const int place = places[k];
        if (place < 0) {
            values_[static_cast<std::size_t>(~place)] = entries_[k].value;
        } else {
            values_[static_cast<std::size_t>(place)] += entries_[k].value;
        }
    }
    klu_numeric*& numeric = klu_->numeric;
    // KLU only reads the pattern, though its interface takes it as mutable.
    numeric = klu_factor(const_cast<int*>(pattern_->columnStarts.data()),
                         const_cast<int*>(pattern_->rowIndices.data()), values_.data(), symbolic,
                         &common);
    Outcome outcome = Outcome::Solved;
    if (!numeric) {
        outcome = failed();
    } else if (common.status == KLU_SINGULAR) {
        outcome = Outcome::Singular;
    } else {
        const double* pivots = static_cast<const double*>(numeric->Udiag);
        for (int k = 0; k < n; ++k) {
            if (std::fabs(pivots[k]) < SMALLEST_PIVOT) outcome = Outcome::Singular;
        }
    }
    if (outcome == Outcome::Solved) {
        x = rhs_;
        if (!klu_solve(symbolic, numeric, n, 1, x.data(), &common)) outcome = failed();
    }
    if (outcome != Outcome::Solved) freeFactors();
    return outcome;
}

void SparseSystem::solveAgain(std::vector<double>& b) {
    const int n = static_cast<int>(size());
    if (n == 0 || !pattern_ || !pattern_->symbolic || !klu_->numeric) return;
    klu_solve(pattern_->symbolic.get(), klu_->numeric, n, 1, b.data(), &klu_->common);
}

}  // namespace voltaro

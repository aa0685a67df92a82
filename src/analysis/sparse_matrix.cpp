#include "analysis/sparse_matrix.h"

#include <cmath>

#include <klu.h>

namespace voltaro {

struct SparseSystem::Klu {
    klu_common common;
    klu_symbolic* symbolic = nullptr;
    klu_numeric* numeric = nullptr;
};

SparseSystem::SparseSystem() : klu_(new Klu) {
    klu_defaults(&klu_->common);
}

SparseSystem::~SparseSystem() {
    freeFactors();
    delete klu_;
}

void SparseSystem::freeFactors() {
    if (klu_->numeric) klu_free_numeric(&klu_->numeric, &klu_->common);
    if (klu_->symbolic) klu_free_symbolic(&klu_->symbolic, &klu_->common);
}

void SparseSystem::reset(std::size_t size) {
    freeFactors();
    entries_.clear();
    rhs_.assign(size, 0.0);
}

// Two stable counting sorts, by row and then by column, put the entries in column order with
// rows ascending and repeats of one place in the order they were added; the repeats are then
// summed in that order.
void SparseSystem::compress() {
    const std::size_t n = size();
    auto bucket = [&](const std::vector<Entry>& from, std::vector<Entry>& to, auto key) {
        counts_.assign(n + 1, 0);
        for (const Entry& e : from) ++counts_[static_cast<std::size_t>(key(e)) + 1];
        for (std::size_t k = 1; k <= n; ++k) counts_[k] += counts_[k - 1];
        to.resize(from.size());
        for (const Entry& e : from) to[static_cast<std::size_t>(counts_[key(e)]++)] = e;
    };
    bucket(entries_, byRow_, [](const Entry& e) { return e.row; });
    bucket(byRow_, entries_, [](const Entry& e) { return e.column; });

    columnStarts_.assign(n + 1, 0);
    rowIndices_.clear();
    values_.clear();
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        const Entry& e = entries_[k];
        const bool repeat =
            k > 0 && entries_[k - 1].row == e.row && entries_[k - 1].column == e.column;
        if (repeat) {
            values_.back() += e.value;
            continue;
        }
        rowIndices_.push_back(e.row);
        values_.push_back(e.value);
        ++columnStarts_[static_cast<std::size_t>(e.column) + 1];
    }
    for (std::size_t k = 1; k <= n; ++k) columnStarts_[k] += columnStarts_[k - 1];
}

SparseSystem::Outcome SparseSystem::solve(std::vector<double>& x) {
    const int n = static_cast<int>(size());
    if (n == 0) {
        x.clear();
        return Outcome::Solved;
    }
    compress();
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

    klu_symbolic*& symbolic = klu_->symbolic;
    klu_numeric*& numeric = klu_->numeric;
    freeFactors();
    symbolic = klu_analyze(n, columnStarts_.data(), rowIndices_.data(), &common);
    if (!symbolic) return failed();
    if (symbolic->lnz + symbolic->unz > MAX_FACTOR_ENTRIES) {
        freeFactors();
        return Outcome::TooLarge;
    }
    if (symbolic->est_flops > MAX_FACTOR_FLOPS) {
        freeFactors();
        return Outcome::TooDense;
    }
    numeric =
        klu_factor(columnStarts_.data(), rowIndices_.data(), values_.data(), symbolic, &common);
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
    if (n == 0 || !klu_->symbolic || !klu_->numeric) return;
    klu_solve(klu_->symbolic, klu_->numeric, n, 1, b.data(), &klu_->common);
}

}  // namespace voltaro

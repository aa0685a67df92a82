/*
 * Feeds the same equations to a dense and a sparse linear solver and checks that they agree on
 * whether a solution exists and on its values. A templated helper fills either system from one
 * entry list, so dense elimination acts as the reference for the sparse one. A second test reuses
 * one sparse system after a singular matrix to check that reset clears the failure.
 */
#include "analysis/sparse_matrix.h"

#include <cmath>
#include <type_traits>

#include <gtest/gtest.h>

#include "analysis/dense_matrix.h"

namespace voltaro {
namespace {

struct Entry {
    std::size_t row, column;
    double value;
};

// The same entries into both systems; true when both solve, with their solutions.
template <class System>
bool solveEntries(std::size_t size, const std::vector<Entry>& entries,
                  const std::vector<double>& rhs, std::vector<double>& x) {
    System system;
    system.reset(size);
    for (const Entry& e : entries) system.add(e.row, e.column, e.value);
    for (std::size_t r = 0; r < rhs.size(); ++r) system.addRhs(r, rhs[r]);
    // The two solve calls report success differently, an Outcome against a plain truth value; if
    // constexpr compiles just the branch that fits System.
    if constexpr (std::is_same_v<System, SparseSystem>) {
        return system.solve(x) == SparseSystem::Outcome::Solved;
    } else {
        return system.solve(x);
    }
}

TEST(SparseSystem, AgreesWithDenseElimination) {
    struct Case {
        const char* what;
        std::size_t size;
        std::vector<Entry> entries;
        std::vector<double> rhs;
        bool solvable;
    };
    // Worked by hand, the second case sums to rows (3, -1) and (-1, 2) with right side (1, 0),
    // which gives x = (0.4, 0.2).
    const std::vector<Case> cases = {
        {"a zero diagonal that needs a row swap (a voltage source's rows)",
         3,
         {{0, 1, 1}, {1, 0, 1}, {1, 1, 0.001}, {2, 2, 2}},
         {5, 0, 4},
         true},
        {"repeats at one place are summed",
         2,
         {{0, 0, 1}, {0, 0, 2}, {1, 1, 0.5}, {0, 1, -1}, {1, 0, -1}, {1, 1, 1.5}},
         {1, 0},
         true},
        {"entries in any order",
         3,
         {{2, 2, 4}, {0, 2, 1}, {1, 1, 3}, {2, 0, 1}, {0, 0, 2}, {1, 0, -1}},
         {1, 2, 3},
         true},
        {"one row the double of another",
         2,
         {{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {1, 1, 4}},
         {1, 2},
         false},
        {"an empty row and column (a drive on missing terminals)", 2, {{0, 0, 1}}, {1, 0}, false},
        {"entries that cancel to zero", 1, {{0, 0, 1e-3}, {0, 0, -1e-3}}, {1}, false},
        {"a pivot below the floor", 1, {{0, 0, 0.999e-12}}, {1}, false},
        {"a pivot at the floor", 1, {{0, 0, 1e-12}}, {1}, true},
        {"no unknowns", 0, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The leftover 7 shows that solve replaces old contents: with no unknowns, sparse must
        // come back empty.
        std::vector<double> dense, sparse{7};
        ASSERT_EQ(solveEntries<DenseSystem>(c.size, c.entries, c.rhs, dense), c.solvable);
        ASSERT_EQ(solveEntries<SparseSystem>(c.size, c.entries, c.rhs, sparse), c.solvable);
        if (!c.solvable) continue;
        ASSERT_EQ(sparse.size(), c.size);
        for (std::size_t k = 0; k < c.size; ++k) {
            // The tolerance is absolute for values up to 1 and relative above that.
            EXPECT_NEAR(sparse[k], dense[k], 1e-12 * std::max(1.0, std::fabs(dense[k]))) << k;
        }
    }
}

TEST(SparseSystem, KeepsWorkingAfterAFailure) {
    // One system serves every solve of a call; a singular one must not spoil the next.
    SparseSystem system;
    std::vector<double> x;
    system.reset(2);
    system.add(0, 0, 1);
    // Row 1 got no entry, so no pivot exists for it.
    EXPECT_EQ(system.solve(x), SparseSystem::Outcome::Singular);
    system.reset(2);
    system.add(0, 0, 2);
    system.add(1, 1, 4);
    system.addRhs(0, 1);
    system.addRhs(1, 1);
    ASSERT_EQ(system.solve(x), SparseSystem::Outcome::Solved);
    // Halves and quarters are exact in binary, so plain equality holds.
    EXPECT_EQ(x, (std::vector<double>{0.5, 0.25}));
}

}  // namespace
}  // namespace voltaro

#include "analysis/dense_matrix.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace voltaro {
namespace {

DenseSystem systemOf(const std::vector<std::vector<double>>& rows, const std::vector<double>& rhs) {
    DenseSystem system;
    system.reset(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows.size(); ++c) system.at(r, c) = rows[r][c];
        system.rhs(r) = rhs[r];
    }
    return system;
}

TEST(DenseSystem, NeedsRowSwapsForAZeroDiagonal) {
    // The shape of a voltage source's rows: a zero on the diagonal until rows are swapped.
    DenseSystem system = systemOf({{0, 1, 0}, {1, 0.001, 0}, {0, 0, 2}}, {5, 0, 4});
    std::vector<double> x;
    ASSERT_TRUE(system.solve(x));
    ASSERT_EQ(x.size(), 3u);
    EXPECT_NEAR(x[0], -0.005, 1e-15);
    EXPECT_NEAR(x[1], 5, 1e-15);
    EXPECT_NEAR(x[2], 2, 1e-15);
}

TEST(DenseSystem, SolvesAgainAfterSwapsThatMoveEarlierFactors) {
    // Column 0 swaps rows 0 and 1, column 1 then swaps rows 1 and 2, moving the factors that
    // column 0 left in them.
    const std::vector<std::vector<double>> a = {
        {1, 2, 0, 1}, {4, 1, 3, 0}, {2, 8, 1, 0}, {0, 1, 5, 2}};
    DenseSystem system = systemOf(a, {1, 2, 3, 4});
    auto expectSolves = [&](const std::vector<double>& x, const std::vector<double>& b) {
        ASSERT_EQ(x.size(), b.size());
        for (std::size_t r = 0; r < a.size(); ++r) {
            double sum = 0;
            for (std::size_t c = 0; c < a.size(); ++c) sum += a[r][c] * x[c];
            EXPECT_NEAR(sum, b[r], 1e-13) << "row " << r;
        }
    };
    std::vector<double> x;
    ASSERT_TRUE(system.solve(x));
    expectSolves(x, {1, 2, 3, 4});
    const std::vector<double> other = {-3, 0.5, 7, 0};
    std::vector<double> y = other;
    system.solveAgain(y);
    expectSolves(y, other);
}

TEST(DenseSystem, PivotsBelowTheFloorAreSingular) {
    struct Case {
        double pivot;
        bool solvable;
    };
    for (const Case& c : {Case{1e-12, true}, Case{-1e-12, true}, Case{0.999e-12, false},
                          Case{0, false}, Case{std::numeric_limits<double>::quiet_NaN(), true}}) {
        DenseSystem system = systemOf({{c.pivot}}, {1});
        std::vector<double> x;
        EXPECT_EQ(system.solve(x), c.solvable) << c.pivot;
    }
    // Singular only once elimination reaches it: the second row is the first one doubled.
    DenseSystem dependent = systemOf({{1, 2}, {2, 4}}, {1, 2});
    std::vector<double> x;
    EXPECT_FALSE(dependent.solve(x));
}

TEST(DenseSystem, NoUnknownsIsSolved) {
    DenseSystem system;
    system.reset(0);
    std::vector<double> x{1, 2};
    EXPECT_TRUE(system.solve(x));
    EXPECT_TRUE(x.empty());
}

TEST(DenseSystem, NotANumberStaysInTheUnknownsItReaches) {
    // Two unconnected blocks, the NaN in the later one: back substitution reaches the first
    // unknown last, and 0 times NaN must not leak into it.
    DenseSystem system = systemOf({{4, 0, 0}, {0, 2, -1}, {0, -1, 2}}, {8, std::nan(""), 0});
    std::vector<double> x;
    ASSERT_TRUE(system.solve(x));
    EXPECT_EQ(x[0], 2);
    EXPECT_TRUE(std::isnan(x[1]));
    EXPECT_TRUE(std::isnan(x[2]));
}

}  // namespace
}  // namespace voltaro

namespace voltaro {
namespace {

TEST(DenseSystem, FindsEveryNonZeroAmongZeros) {
    // Systems wider than the four entries tested together, with lone non-zeros at every
    // place within a group of four and in the tail: a skipped one leaves a residual.
    for (std::size_t size : {5u, 9u, 13u}) {
        for (std::size_t offset = 1; offset < size; ++offset) {
            std::vector<std::vector<double>> rows(size, std::vector<double>(size, 0.0));
            std::vector<double> rhs(size);
            for (std::size_t i = 0; i < size; ++i) {
                rows[i][i] = 4;
                rows[i][(i + offset) % size] += 1;
                rows[(i + offset) % size][i] += 1;
                // A negative zero is a zero.
                if (rows[i][(i + 2) % size] == 0) rows[i][(i + 2) % size] = -0.0;
                rhs[i] = static_cast<double>(i + 1);
            }
            DenseSystem system = systemOf(rows, rhs);
            std::vector<double> x;
            ASSERT_TRUE(system.solve(x));
            for (std::size_t r = 0; r < size; ++r) {
                double sum = 0;
                for (std::size_t c = 0; c < size; ++c) sum += rows[r][c] * x[c];
                EXPECT_NEAR(sum, rhs[r], 1e-12) << "size " << size << ", offset " << offset;
            }
        }
    }
}

TEST(DenseSystem, ANotANumberEntryAmongZerosCounts) {
    // A NaN entry far from the diagonal, the only one in its group of four: it reaches the
    // unknowns it is eliminated into.
    std::vector<std::vector<double>> rows(8, std::vector<double>(8, 0.0));
    for (std::size_t i = 0; i < 8; ++i) rows[i][i] = 2;
    rows[7][1] = std::nan("");
    DenseSystem system = systemOf(rows, {1, 1, 1, 1, 1, 1, 1, 1});
    std::vector<double> x;
    ASSERT_TRUE(system.solve(x));
    EXPECT_EQ(x[0], 0.5);
    EXPECT_TRUE(std::isnan(x[7]));
}

}  // namespace
}  // namespace voltaro

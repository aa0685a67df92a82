#pragma once

#include <cstddef>
#include <vector>

namespace voltaro {

// A square linear system A x = b in row-major dense storage. The storage is kept when the
// system is reset, so repeated solves of one size allocate nothing.
class DenseSystem {
  public:
    // An all-zero size × size system.
    void reset(std::size_t size);

    std::size_t size() const { return size_; }
    double& at(std::size_t row, std::size_t column) { return matrix_[row * size_ + column]; }
    double at(std::size_t row, std::size_t column) const { return matrix_[row * size_ + column]; }
    double& rhs(std::size_t row) { return rhs_[row]; }
    double rhs(std::size_t row) const { return rhs_[row]; }
    const std::vector<double>& rhsValues() const { return rhs_; }
    void add(std::size_t row, std::size_t column, double value) { at(row, column) += value; }
    void addRhs(std::size_t row, double value) { rhs_[row] += value; }

    // Gaussian elimination with partial pivoting, in place. Returns false, leaving x
    // undefined, when a pivot's absolute value falls below SMALLEST_PIVOT. The factors are
    // kept for solveAgain until the next reset.
    bool solve(std::vector<double>& x);

    // Solves A x = b for another right-hand side with the factors of the last solve; b is
    // replaced by x.
    void solveAgain(std::vector<double>& b) const;

    static constexpr double SMALLEST_PIVOT = 1e-12;

  private:
    void substitute(std::vector<double>& b) const;

    std::size_t size_ = 0;
    std::vector<double> matrix_;  // after solve: U on and above the diagonal
    std::vector<double> rhs_;
    std::vector<std::size_t> pivots_;  // the row swapped into place at each column
    std::vector<std::size_t> columnRows_;
    // The factors that are not zero, so that a substitution walks those alone, in the order
    // it takes them: U's right of the diagonal row by row, L's below it column by column,
    // each under the row's place when its column was eliminated.
    struct Factor {
        std::size_t index;  // U's column or L's row
        double value;
    };
    std::vector<std::size_t> upperStarts_, lowerStarts_;
    std::vector<Factor> upper_, lower_;
};

}  // namespace voltaro

#pragma once

// The standard errors of estimates from an information matrix: its
// Cholesky factor and the roots of its inverse's diagonal.

#include <cstddef>
#include <vector>

namespace tarvo::mml {

// Past this many right/wrong items the whole information is not formed
// (it would need items^2 * points numbers): each item's errors come from
// its own block.
inline constexpr std::size_t kLargestCrossItemTest = 400;

// The lower Cholesky factor L of a positive definite count x count matrix
// (row-major), L L^T = matrix, in place (the upper triangle is left as it
// was); false when the matrix is not positive definite.
bool CholeskyInPlace(std::vector<double>& l, int count);

// The square roots of the diagonal of the inverse; false when the matrix is
// not positive definite (then se is left empty).
bool StandardErrorsFrom(const std::vector<double>& information, int count, std::vector<double>& se);

}  // namespace tarvo::mml

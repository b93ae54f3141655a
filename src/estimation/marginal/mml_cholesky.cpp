#include "estimation/marginal/mml_cholesky.h"

#include <algorithm>
#include <cmath>

namespace tarvo::mml {

bool CholeskyInPlace(std::vector<double>& l, int count) {
    const std::size_t n = static_cast<std::size_t>(count);
    for (std::size_t j = 0; j < n; ++j) {
        double diagonal = l[j * n + j];
        for (std::size_t k = 0; k < j; ++k) diagonal -= l[j * n + k] * l[j * n + k];
        if (!(diagonal > 0)) return false;
        const double root = std::sqrt(diagonal);
        l[j * n + j] = root;
        for (std::size_t i = j + 1; i < n; ++i) {
            double sum = l[i * n + j];
            for (std::size_t k = 0; k < j; ++k) sum -= l[i * n + k] * l[j * n + k];
            l[i * n + j] = sum / root;
        }
    }
    return true;
}

bool StandardErrorsFrom(const std::vector<double>& information, int count,
                        std::vector<double>& se) {
    se.clear();
    const std::size_t n = static_cast<std::size_t>(count);
    std::vector<double> l(information);
    if (!CholeskyInPlace(l, count)) return false;
    // The diagonal of the inverse L^-T L^-1: the squared norms of the
    // columns of L^-1.
    std::vector<double> column(n);
    se.assign(n, 0.0);
    for (std::size_t c = 0; c < n; ++c) {
        std::fill(column.begin(), column.end(), 0.0);
        column[c] = 1;
        for (std::size_t i = c; i < n; ++i) {
            double sum = column[i];
            for (std::size_t k = c; k < i; ++k) sum -= l[i * n + k] * column[k];
            column[i] = sum / l[i * n + i];
        }
        double sum = 0;
        for (std::size_t i = c; i < n; ++i) sum += column[i] * column[i];
        se[c] = std::sqrt(sum);
    }
    return true;
}

}  // namespace tarvo::mml

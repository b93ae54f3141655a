#pragma once

// The terms of the observed information between two different items: minus
// the posterior expectation of the products of their complete-data scores,
// summed over the examinees, as tiled products over examinees by the
// marginal kernels.

#include <cstddef>
#include <functional>
#include <span>

#include "estimation/kernels/mml_kernel_types.h"
#include "estimation/polytomous/poly_em.h"
#include "estimation/polytomous/poly_estep.h"
#include "parallel/worker_pool.h"

namespace tarvo::poly {

// What the pass reads: the items with their own parameters (start and width
// per item, start -1 where not estimated), each estimated item's scores g at
// score k and point q at scores + scoreAt[i] + (k * points + q) * width[i],
// and every examinee's posterior (points entries each) with its range.
struct PairInputs {
    std::span<const Item> items;
    std::span<const char> estimated;
    Responses responses;
    std::span<const int> start;
    std::span<const int> width;
    std::span<const double> scores;
    std::span<const std::size_t> scoreAt;
    std::span<const double> posteriors;
    std::span<const PointRange> ranges;
    const mml::Quadrature* quadrature = nullptr;
};

// Subtracts from information (own by own, row after row) the terms of every
// pair of estimated items i < i2 into the rows of i (the upper half; the
// lower is left as it was). The sums over examinees are formed one point at
// a time, so memory stays linear in the examinees and the items' columns,
// and every entry is added to in a fixed order: the same bits for any
// number of threads. False when keepGoing said stop.
bool SubtractPairTerms(const PairInputs& in, const MarginalKernels& kernels, WorkerPool& pool,
                       const std::function<bool()>& keepGoing, std::span<double> information,
                       std::size_t own);

// The columns an item takes in the products: its categories but one when
// that is fewer than its own parameters (the score is a combination of the
// category residuals), else its own parameters (the score itself).
int PairColumns(int categories, int width);

}  // namespace tarvo::poly

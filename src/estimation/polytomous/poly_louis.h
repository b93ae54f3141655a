#pragma once

// The observed information of a polytomous run by Louis' formula, from one
// pass over the examinees: minus the expected complete-data Hessian, minus
// the expected square of the complete-data score, plus the square of each
// examinee's posterior mean score.

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "estimation/engine_settings.h"
#include "estimation/kernels/mml_kernel_types.h"
#include "estimation/polytomous/poly_em.h"
#include "estimation/polytomous/poly_estep.h"
#include "parallel/worker_pool.h"

namespace tarvo::poly {

// The information of the log-likelihood plus the log priors by the free
// parameters of the estimated items, item after item in their own order,
// the common slope last; row after row. Every sum is formed in a fixed
// order, so the matrix is the same bits for any number of threads and any
// vector unit (unit: the kernels of the mean scores' products). Empty
// when keepGoing said stop. Its memory grows as examinees by points plus
// items by parameters squared: the cross-item terms are formed one point at
// a time from every examinee's posterior.
//
// With productsAlone, the cross-product estimate instead: the sum over
// examinees of the outer products of their gradients, plus the priors'
// curvature.
std::vector<double> LouisInformation(std::span<const Item> items, std::span<const char> estimated,
                                     Responses responses, const Priors& priors,
                                     const mml::Quadrature& quadrature, EmTables& tables,
                                     WorkerPool& pool, const std::function<bool()>& keepGoing,
                                     bool productsAlone = false,
                                     VectorUnit unit = VectorUnit::Best);

// The parameters of an item's own block: its free ones, with a common slope
// as its own, first.
int OwnWidth(const Item& item);

// Each estimated item's own block of the same information (the terms
// between items left out, so memory and work grow with the items alone),
// by its own parameters (OwnWidth, a common slope as the item's own),
// block after block in item order, each row after row. Empty when every
// item is held or keepGoing said stop.
std::vector<double> LouisItemBlocks(std::span<const Item> items, std::span<const char> estimated,
                                    Responses responses, const Priors& priors,
                                    const mml::Quadrature& quadrature, EmTables& tables,
                                    WorkerPool& pool, const std::function<bool()>& keepGoing,
                                    bool productsAlone = false, VectorUnit unit = VectorUnit::Best);

// The terms of the information between two different items
// (poly_pairs.cpp): minus the posterior expectation of the products of
// their complete-data scores, summed over the examinees, as tiled products
// over examinees by the marginal kernels.
//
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

// The columns an item takes in the products: its categories but one where
// they are no more than its own parameters (the score is a combination of
// the category residuals), else its own parameters (the score itself).
int PairColumns(int categories, int width);

}  // namespace tarvo::poly

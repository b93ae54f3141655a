#pragma once

// The start values of right/wrong items, from each item's proportion
// correct: where the marginal engine's EM begins.

#include <span>

#include "core/marginal_settings.h"
#include "estimation/marginal/mml_mstep.h"
#include "estimation/marginal/mml_patterns.h"

namespace tarvo::mml {

// The parameters of every item, read and written in place.
struct ItemSpans {
    std::span<double> a, b, c;
};

// Start values of the estimated items: a = 1, b from the item's proportion
// correct, c at its prior's mode (0.2 without a prior) where c is
// estimated, 0 where the model has no floor. A given c is kept.
void SetStartValues(MarginalModel model, ResponseView responses, std::span<const char> estimated,
                    const Priors& priors, ItemSpans items);

}  // namespace tarvo::mml

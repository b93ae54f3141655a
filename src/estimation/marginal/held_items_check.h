#pragma once

#include <string>

#include "core/marginal_models.h"
#include "input/front_part.h"

namespace tarvo::mml {

// Empty, or the refusal of the first held item whose value the model takes
// from the item parameter file and cannot use: text that is not a number,
// a value that is not finite, a <= 0, a or b too large for its column in
// the result, c outside [0, 1) (ItemValueFault). It names the file, the line (the item's number)
// and the text as the file gives it.
std::string CheckHeldItems(const RunInputs& inputs, const MarginalModelRules& rules);

// Empty, or why a run of right/wrong items alone under rules cannot start:
// a model that takes c from the item parameter file, or held items, without
// that file; then the held items' values (CheckHeldItems).
std::string CheckRightWrongRun(const RunInputs& inputs, const MarginalModelRules& rules,
                               bool fixItems);

// The model's own constraints on item i as the item parameter file gave it:
// a = 1 for the 1PL, c = 0 for the models without a floor, and a given c
// inside [0, 0.999], where a wrong and a right answer both stay possible.
void ApplyModel(const MarginalModelRules& rules, ItemTable& items, std::size_t i);

}  // namespace tarvo::mml

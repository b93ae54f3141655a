#include "estimation/marginal/mml_start.h"

#include <algorithm>
#include <cmath>

#include "irt/item_curve.h"

namespace tarvo::mml {

namespace {

constexpr double kStartA = 1;
constexpr double kStartCWithoutPrior = 0.2;
bool Estimates(std::span<const char> estimated, std::size_t i) { return estimated[i] != 0; }

}  // namespace

void SetStartValues(MarginalModel model, ResponseView responses, std::span<const char> estimated,
                    const Priors& priors, ItemSpans items) {
    const MarginalModelRules& rules = RulesOf(model);
    const FreeParameters free = rules.free;
    double startC = kStartCWithoutPrior;
    if (priors.c.on && priors.c.alpha > 1 && priors.c.beta > 1) {
        startC = (priors.c.alpha - 1) / (priors.c.alpha + priors.c.beta - 2);
    }
    for (std::size_t i = 0; i < responses.items; ++i) {
        if (!Estimates(estimated, i)) continue;
        double right = 0, valid = 0;
        for (std::size_t j = 0; j < responses.persons; ++j) {
            const std::uint8_t code = responses.codes[j * responses.items + i];
            if (code > 1) continue;
            valid += 1;
            right += code;
        }
        double c = items.c[i];
        if (free.c) c = startC;
        if (rules.cIsZero) c = 0;
        // The proportion above the floor c, kept off 0 and 1; for a slope of
        // 1 on this metric the marginal curve is about the normal ogive with
        // b scaled by sqrt(2).
        const double share = (right + 0.5) / (valid + 1);
        const double above = std::clamp((share - c) / (1 - c), 0.05, 0.95);
        items.a[i] = kStartA;
        items.b[i] = std::clamp(-std::log(above / (1 - above)) / kD * std::sqrt(2.0), -4.0, 4.0);
        items.c[i] = c;
    }
}

}  // namespace tarvo::mml

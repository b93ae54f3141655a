// The squared extrapolation of the engine's EM on right/wrong items: its step arithmetic, the same
// maximum as plain EM in fewer cycles for every model, and an objective that never falls between
// the points EM goes on from.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "estimation/marginal/mml_squarem.h"
#include "simulator.h"
#include "support/right_wrong_fit.h"

namespace tarvo::mml {
namespace {

TEST(SquaredExtrapolation, StepLengthIsTheRatioOfTheStepsKeptInItsRange) {
    // r = (1, 0), v = (-0.5, 0): alpha = -|r| / |v| = -2.
    const std::vector<double> x0{0, 3}, x1{1, 3}, x2{1.5, 3};
    EXPECT_DOUBLE_EQ(SquaredStepLength(x0, x1, x2, 16), -2);
    EXPECT_DOUBLE_EQ(SquaredStepLength(x0, x1, x2, 1.5), -1.5);
    // Steps that do not shrink (v = 0) and very short ratios give plain EM.
    const std::vector<double> straight{2, 3}, back{-10, 3};
    EXPECT_DOUBLE_EQ(SquaredStepLength(x0, x1, straight, 16), -1);
    EXPECT_DOUBLE_EQ(SquaredStepLength(x0, x1, back, 16), -1);

    std::vector<double> out(2);
    SquaredExtrapolation(x0, x1, x2, -2, out);
    // x0 - 2 alpha r + alpha^2 v = 0 + 4 - 2; the second never moved.
    EXPECT_DOUBLE_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    // alpha = -1 lands on x2.
    SquaredExtrapolation(x0, x1, x2, -1, out);
    EXPECT_DOUBLE_EQ(out[0], 1.5);
}

struct Case {
    const char* name;
    MarginalModel model;
    bool priors;
    double missing;
};

test_support::RightWrongFit FitWith(const Case& test, bool accelerate, std::uint64_t seed) {
    const std::size_t persons = 1500, items = 12;
    sim::Random random(seed);
    auto drawn = sim::DrawItems(random, items, sim::ItemModel::ThreePL);
    if (test.model != MarginalModel::ThreePL) {
        for (auto& item : drawn) item.c = 0;
    }
    const auto theta = sim::DrawAbilities(random, persons);
    const auto codes = sim::DrawResponses(random, theta, drawn, test.missing);
    MarginalSettings settings = SettingsFor(test.model);
    // A common slope takes no log-normal prior (the model table's rules).
    settings.priorLogA.on = test.priors && RulesOf(test.model).priorOnA;
    settings.priorC.on = test.priors && RulesOf(test.model).priorOnC;
    settings.accelerate = accelerate;
    return test_support::FitRightWrong(codes, items, settings, {2, VectorUnit::Best, false});
}

class AcceleratedEm : public ::testing::TestWithParam<Case> {};

TEST_P(AcceleratedEm, ReachesThePlainMaximumInFewerCycles) {
    const Case& test = GetParam();
    const test_support::RightWrongFit plain = FitWith(test, false, 41);
    const test_support::RightWrongFit fast = FitWith(test, true, 41);
    ASSERT_TRUE(plain.em.converged);
    ASSERT_TRUE(fast.em.converged);
    EXPECT_EQ(plain.em.extrapolations, 0);
    EXPECT_GT(fast.em.extrapolations, 0);
    EXPECT_LT(fast.em.cycles, plain.em.cycles);
    const double scale = std::fabs(plain.logPosterior);
    EXPECT_NEAR(fast.logPosterior, plain.logPosterior, 1e-6 * scale);
    for (std::size_t i = 0; i < plain.b.size(); ++i) {
        EXPECT_NEAR(fast.b[i], plain.b[i], 0.01) << "item " << i;
    }
}

TEST_P(AcceleratedEm, ObjectiveNeverFallsBetweenKeptPoints) {
    const Case& test = GetParam();
    for (std::uint64_t seed : {43u, 44u}) {
        const test_support::RightWrongFit fit = FitWith(test, true, seed);
        // The points EM went on from, then where it ended.
        std::vector<double> kept = fit.em.keptObjectives;
        kept.push_back(fit.logPosterior);
        ASSERT_GE(kept.size(), 3u);
        // EM's own steps may give back a rounding error of the sum.
        const double rounding = 1e-12 * std::fabs(kept.front());
        for (std::size_t t = 1; t < kept.size(); ++t) {
            EXPECT_GE(kept[t], kept[t - 1] - rounding) << test.name << " point " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, AcceleratedEm,
                         ::testing::Values(Case{"3pl-priors", MarginalModel::ThreePL, true, 0.02},
                                           Case{"3pl-no-priors", MarginalModel::ThreePL, false, 0},
                                           Case{"2pl", MarginalModel::TwoPL, false, 0.1},
                                           Case{"1pl", MarginalModel::OnePL, false, 0},
                                           Case{"rasch", MarginalModel::Rasch, true, 0.02}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace tarvo::mml

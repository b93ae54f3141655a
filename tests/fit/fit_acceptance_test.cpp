// Fit statistics on data with known misfit: sets drawn from a 1PL except for
// two items drawn from other curves and a block of three items that share
// a nuisance ability, fitted as a 1PL by the marginal engine. The flags
// must find the planted items and pairs and hardly any others.
#include <gtest/gtest.h>

#include <vector>

#include "fit/compute_fit.h"
#include "fit_test_data.h"
#include "support/right_wrong_fit.h"
#include "support/sanitized.h"

namespace tarvo::fit {
namespace {

constexpr std::size_t kItems = 20;
constexpr std::size_t kFitting = 15;            // items 0 .. 14 follow the 1PL
constexpr std::size_t kSteepGuessing = 15;      // a 3PL item, a = 2.2, c = 0.25
constexpr std::size_t kFlat = 16;               // a = 0.35
constexpr std::size_t kBlock[] = {17, 18, 19};  // a shared nuisance ability
constexpr double kNuisanceSd = 1.0;
constexpr std::size_t kExaminees = 1500;
// The sanitizer builds check the memory of five sets; the rates need twenty.
#ifdef TARVO_SANITIZED
constexpr int kReplicates = 5;
#else
constexpr int kReplicates = 20;
#endif

// One set: codes examinee after examinee.
std::vector<std::uint8_t> Draw(std::uint64_t seed) {
    sim::Random random(seed);
    std::vector<sim::SimulatedItem> items(kItems);
    for (std::size_t i = 0; i < kFitting; ++i) items[i] = {1, -1.75 + 0.25 * i, 0};
    items[kSteepGuessing] = {2.2, 0.3, 0.25};
    items[kFlat] = {0.35, -0.3, 0};
    const double blockB[] = {-0.5, 0, 0.5};
    for (std::size_t k = 0; k < 3; ++k) items[kBlock[k]] = {1, blockB[k], 0};
    const std::vector<double> theta = sim::DrawAbilities(random, kExaminees);
    std::vector<double> shifted(theta);
    for (double& t : shifted) t += kNuisanceSd * random.Normal();
    std::vector<std::uint8_t> codes = sim::DrawResponses(random, theta, items);
    const std::vector<sim::SimulatedItem> block(items.begin() + kBlock[0], items.end());
    const std::vector<std::uint8_t> blockCodes = sim::DrawResponses(random, shifted, block);
    for (std::size_t j = 0; j < kExaminees; ++j)
        for (std::size_t k = 0; k < 3; ++k) codes[j * kItems + kBlock[k]] = blockCodes[j * 3 + k];
    return codes;
}

// The 1PL by marginal maximum likelihood through the engine, and the
// examinees' EAP scores.
FitData FitOnePL(std::vector<std::uint8_t> codes) {
    FitData data;
    data.responses = std::move(codes);
    data.estimated.assign(kItems, 1);
    MarginalSettings settings = SettingsFor(MarginalModel::OnePL);
    settings.priorLogA.on = false;
    settings.priorC.on = false;
    const test_support::RightWrongFit fit =
        test_support::FitRightWrong(data.responses, kItems, settings, {1, VectorUnit::Best, false});
    data.a = fit.a;
    data.b = fit.b;
    data.c = fit.c;
    const poly::Responses responses{data.responses, kExaminees, kItems};
    poly::EmTables tables(fit.items, fit.quadrature.Points());
    WorkerPool pool(1);
    data.theta.assign(kExaminees, 0);
    std::vector<double> se(kExaminees);
    poly::ScoreExpected(fit.items, responses, fit.quadrature, tables, pool, data.theta, se);
    data.gridTheta = fit.quadrature.theta;
    data.gridWeight = fit.quadrature.weight;
    return data;
}

bool InBlock(std::size_t i) { return i >= kBlock[0]; }

TEST(FitAcceptance, FlagsFindThePlantedItemsAndPairsAndFewOthers) {
    int steepFlagged = 0, flatFlagged = 0, blockPairsFlagged = 0;
    int falseItemFlags = 0, falsePairFlags = 0, fittingBelow1Percent = 0;
    for (int r = 0; r < kReplicates; ++r) {
        const FitResults fit = ComputeFit(FitOnePL(Draw(1000 + r)).Inputs());
        steepFlagged += fit.items[kSteepGuessing].misfit;
        flatFlagged += fit.items[kFlat].misfit;
        for (std::size_t i = 0; i < kFitting; ++i) {
            falseItemFlags += fit.items[i].misfit;
            fittingBelow1Percent += fit.items[i].p < 0.01;
        }
        for (const Q3Pair& pair : fit.localDependence.flagged) {
            if (InBlock(pair.first) && InBlock(pair.second)) {
                ++blockPairsFlagged;
            } else {
                ++falsePairFlags;
            }
        }
    }
    const int fittingItems = static_cast<int>(kFitting) * kReplicates;
    EXPECT_GE(steepFlagged, kReplicates - 1);
    EXPECT_GE(flatFlagged, kReplicates - 1);
    EXPECT_GE(blockPairsFlagged, 3 * kReplicates * 8 / 10);
    // S-X2 holds its level on the fitting items (3 of 300 in these sets),
    // and the correction over the items keeps the flags below it.
    EXPECT_LE(fittingBelow1Percent, fittingItems * 3 / 100);
    EXPECT_LE(falseItemFlags, fittingItems / 100);
    EXPECT_LE(falsePairFlags, 2);
}

}  // namespace
}  // namespace tarvo::fit

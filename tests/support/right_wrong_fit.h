#pragma once

// Right/wrong items fitted through the marginal engine as a run fits them:
// each item of the request's model (ItemOf), the dichotomous start values,
// a free slope without a log-normal prior started on the side of 0 of its
// item's correlation with the rest of the test, then EM and the standard
// errors from the observed information. Tests and benchmarks that need the
// engine's numbers without a whole run's files call it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/marginal_settings.h"
#include "estimation/engine_settings.h"
#include "estimation/marginal/mml_quadrature.h"
#include "estimation/marginal/mml_start.h"
#include "estimation/polytomous/poly_em.h"
#include "estimation/polytomous/poly_information.h"
#include "estimation/polytomous/poly_start.h"
#include "parallel/worker_pool.h"

namespace tarvo::test_support {

// Every item of the model, started from the responses as the estimator
// starts a right/wrong item; an item not estimated keeps a = 1, b = 0.
inline std::vector<poly::Item> StartedItems(std::span<const std::uint8_t> codes,
                                            std::size_t itemCount, const MarginalSettings& settings,
                                            std::span<const char> estimated,
                                            bool signSlopes = true) {
    std::vector<poly::Item> items(itemCount,
                                  poly::ItemOf(2, RulesOf(settings.model), PolytomousModel::None));
    std::vector<double> a(itemCount, 0), b(itemCount, 0), c(itemCount, 0);
    const Priors priors = poly::BinaryPriors(settings);
    mml::SetStartValues(settings.model, {codes.data(), codes.size() / itemCount, itemCount},
                        estimated, priors, {a, b, c});
    const std::vector<int> signs = poly::RestSigns(codes, items);
    for (std::size_t i = 0; i < itemCount; ++i) {
        poly::Item& item = items[i];
        const int sign = signSlopes && item.slopeFree && !priors.logA.on ? signs[i] : 1;
        item.a = item.slopeFree ? sign * a[i] : 1;
        item.b[0] = sign * b[i];
        item.c = item.guessFree ? c[i] : 0;
        item.model->fromReported(item);
    }
    return items;
}

struct EngineOptions {
    unsigned threads = 2;
    VectorUnit unit = VectorUnit::Best;
    bool errors = true;  // the standard errors after EM
};

struct RightWrongFit {
    std::vector<poly::Item> items;
    std::vector<char> estimated;
    poly::EmOutcome em;
    double logPosterior = 0;  // the log-likelihood plus the acting priors
    mml::Quadrature quadrature;
    // As reported, item after item; errors -1 where not formed.
    std::vector<double> a, b, c, seA, seB, seC;
};

// EM from the items as given over the estimated ones, then their errors.
inline RightWrongFit FitItems(std::vector<poly::Item> items, std::span<const char> estimated,
                              std::span<const std::uint8_t> codes, const MarginalSettings& settings,
                              const EngineOptions& options = {}) {
    RightWrongFit fit;
    fit.items = std::move(items);
    fit.estimated.assign(estimated.begin(), estimated.end());
    const std::size_t itemCount = fit.items.size();
    const poly::Responses responses{codes, codes.size() / itemCount, itemCount};
    fit.quadrature = mml::NormalQuadrature(settings.quadraturePoints, settings.quadratureRange);
    poly::EmTables tables(fit.items, fit.quadrature.Points(), options.unit);
    WorkerPool pool(options.threads);
    fit.em = poly::RunPolytomousEm(fit.items, fit.estimated, responses, settings, fit.quadrature,
                                   tables, pool, [](int, double, double) { return true; });
    const Priors priors = poly::BinaryPriors(settings);
    fit.logPosterior = fit.em.logLikelihood + poly::LogPriors(fit.items, fit.estimated, priors);
    if (options.errors) {
        poly::SetStandardErrors(
            fit.items, fit.estimated, responses, priors, fit.quadrature, tables, pool,
            [] { return true; }, nullptr, StandardErrorMethod::Louis, options.unit);
    }
    for (const poly::Item& item : fit.items) {
        fit.a.push_back(item.a);
        fit.b.push_back(item.b[0]);
        fit.c.push_back(item.c);
        fit.seA.push_back(item.seA);
        fit.seB.push_back(item.seB[0]);
        fit.seC.push_back(item.seC);
    }
    return fit;
}

// Every item estimated, from the run's start.
inline RightWrongFit FitRightWrong(std::span<const std::uint8_t> codes, std::size_t itemCount,
                                   const MarginalSettings& settings,
                                   const EngineOptions& options = {}, bool signSlopes = true) {
    const std::vector<char> estimated(itemCount, 1);
    return FitItems(StartedItems(codes, itemCount, settings, estimated, signSlopes), estimated,
                    codes, settings, options);
}

}  // namespace tarvo::test_support

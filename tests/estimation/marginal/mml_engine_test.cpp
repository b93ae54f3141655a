// The marginal estimator's right/wrong parts: the E-step's posteriors and
// counts, the M-step's derivatives, and, through the engine, the observed
// information against a finite-difference Hessian of the marginal
// log-likelihood and the same bits on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "estimation/marginal/mml_cholesky.h"
#include "estimation/polytomous/poly_information.h"
#include "estimation/polytomous/poly_louis.h"
#include "mml_test_data.h"
#include "support/right_wrong_fit.h"

namespace tarvo::mml {
namespace {

using test::BestKernels;
using test::CountsAt;
using test::Data;
using test::Simulated;

// Louis' information against the difference quotients of the gradient:
// their relative disagreement, each entry by its row's and column's
// diagonal (the differences' step leaves about this much).
constexpr double kDifferenceAgreement = 1e-5;
// The same against the log posterior's own second differences.
constexpr double kSecondDifferenceAgreement = 1e-3;

// An easy item starts below the middle of the scale and a hard one above
// it, each as far from 0 as the other; a missing code is not a response.
TEST(MarginalEm, StartValuesPlaceEasyItemsLowAndHardItemsHigh) {
    // Ten examinees: item 1 answered right by nine, item 2 by one, item 3
    // missing for all but two, one right.
    std::vector<std::uint8_t> codes;
    for (int j = 0; j < 10; ++j) {
        codes.insert(codes.end(), {static_cast<std::uint8_t>(j < 9 ? 1 : 0),
                                   static_cast<std::uint8_t>(j < 1 ? 1 : 0),
                                   static_cast<std::uint8_t>(j < 1   ? 1
                                                             : j < 2 ? 0
                                                                     : 9)});
    }
    std::vector<double> a(3, 0), b(3, 0), c(3, 0);
    const std::vector<char> estimated(3, 1);
    MarginalSettings settings;
    settings.model = MarginalModel::TwoPL;
    SetStartValues(settings.model, {codes.data(), 10, 3}, estimated, PriorsFor(settings),
                   {a, b, c});
    EXPECT_LT(b[0], -0.5);
    EXPECT_GT(b[1], 0.5);
    EXPECT_DOUBLE_EQ(b[0], -b[1]);
    EXPECT_DOUBLE_EQ(b[2], 0);
    EXPECT_EQ(a, (std::vector<double>{1, 1, 1}));
}

TEST(MarginalEStep, PosteriorsSumToOneAndCountsMatchTheResponses) {
    Data d = Simulated(500, 12, 0.1, 3);
    const Quadrature q = NormalQuadrature(41, 6);
    LogCurveTables tables;
    tables.Fill(d.a, d.b, d.c, q);
    std::vector<double> w(q.Points());
    for (std::size_t j = 0; j < d.persons; j += 37) {
        PosteriorRange range;
        Posterior(d.View().Row(j), tables, q, w, range);
        double sum = 0;
        for (double x : w) sum += x;
        EXPECT_NEAR(sum, 1.0, 1e-12) << "examinee " << j;
        EXPECT_LE(range.first, range.last);
    }

    // The pattern tables give the same posteriors as going item by item.
    PatternPosteriors posteriors(d.View(), q.Points(), BestKernels());
    posteriors.Fill(tables, q);
    std::vector<double> padded(posteriors.Stride());
    for (std::size_t j = 0; j < d.persons; j += 37) {
        PosteriorRange range, patternRange;
        const double ll = Posterior(d.View().Row(j), tables, q, w, range);
        const double patternLl = posteriors.Posterior(j, padded.data(), patternRange);
        EXPECT_NEAR(patternLl, ll, 1e-12 * std::fabs(ll));
        EXPECT_EQ(patternRange.first, range.first);
        EXPECT_EQ(patternRange.last, range.last);
        for (int k = 0; k < q.Points(); ++k) EXPECT_NEAR(padded[k], w[k], 1e-14) << k;
        for (std::size_t k = q.Points(); k < padded.size(); ++k) EXPECT_EQ(padded[k], 0);
    }

    WorkerPool pool(1);
    const ExpectedCounts counts = CountsAt(posteriors, d.Spans(), q, pool);
    double mass = 0;
    for (double m : counts.mass) mass += m;
    EXPECT_NEAR(mass, static_cast<double>(d.persons), 1e-9);
    for (std::size_t i = 0; i < d.items; ++i) {
        double right = 0, valid = 0;
        for (std::size_t j = 0; j < d.persons; ++j) {
            const auto code = d.codes[j * d.items + i];
            if (code > 1) continue;
            valid += 1;
            right += code;
        }
        double expectedRight = 0, expectedValid = 0;
        for (int k = 0; k < q.Points(); ++k) {
            expectedRight += counts.correct[i * q.Points() + k];
            expectedValid += counts.correct[i * q.Points() + k] + counts.wrong[i * q.Points() + k];
        }
        EXPECT_NEAR(expectedRight, right, 1e-9) << "item " << i;
        EXPECT_NEAR(expectedValid, valid, 1e-9) << "item " << i;
    }
}

// The E-step takes its examinees in batches, a few groups' rows at a pass;
// each examinee's posterior and every pattern sum must come out as one
// examinee at a time gives them, bit for bit, on every unit (the scores and
// the information use the single posterior). 16 items make six groups: a
// pass of four groups and one of two.
TEST(MarginalEStep, BatchesGiveTheBitsOfOneExamineeAtATime) {
    Data d = Simulated(70, 16, 0.1, 9);
    const Quadrature q = NormalQuadrature(61, 6);
    LogCurveTables tables;
    tables.Fill(d.a, d.b, d.c, q);
    for (const VectorUnit unit : {VectorUnit::Portable, VectorUnit::Avx2, VectorUnit::Avx512}) {
        const MarginalKernels& kernels = MarginalKernelsFor(unit);
        PatternPosteriors posteriors(d.View(), q.Points(), kernels);
        posteriors.Fill(tables, q);
        const PatternTablesView view = posteriors.Tables();
        const std::size_t stride = posteriors.Stride();
        std::vector<double> single(stride), batch(d.persons * stride);
        std::vector<double> expectedSums(view.groups * PatternPosteriors::kPatterns * stride, 0.0);
        std::vector<double> sums(expectedSums.size(), 0.0);
        std::vector<PosteriorSums> batchSums(d.persons);
        for (const std::size_t count : {std::size_t{1}, std::size_t{5}, d.persons}) {
            std::fill(sums.begin(), sums.end(), 0.0);
            std::fill(expectedSums.begin(), expectedSums.end(), 0.0);
            for (std::size_t from = 0; from < d.persons; from += count) {
                const std::size_t n = std::min(count, d.persons - from);
                kernels.posteriors(view, posteriors.PatternsOf(from), n, batch.data(),
                                   batchSums.data());
                kernels.addPosteriors(view, sums.data(), posteriors.PatternsOf(from), n,
                                      batch.data(), batchSums.data());
                for (std::size_t b = 0; b < n; ++b) {
                    const std::size_t j = from + b;
                    const PosteriorSums one =
                        kernels.posterior(view, posteriors.PatternsOf(j), single.data());
                    ASSERT_EQ(batchSums[b].top, one.top) << kernels.name << " examinee " << j;
                    ASSERT_EQ(batchSums[b].sum, one.sum) << kernels.name << " examinee " << j;
                    ASSERT_EQ(batchSums[b].first, one.first);
                    ASSERT_EQ(batchSums[b].last, one.last);
                    ASSERT_TRUE(std::equal(single.begin(), single.end(), &batch[b * stride]))
                        << kernels.name << " examinee " << j;
                    for (std::size_t g = 0; g < view.groups; ++g) {
                        double* row =
                            &expectedSums[(view.firstRow[g] + posteriors.PatternsOf(j)[g]) *
                                          stride];
                        for (std::size_t k = 0; k < stride; ++k) row[k] += single[k];
                    }
                }
            }
            EXPECT_EQ(sums, expectedSums) << kernels.name << ", batches of " << count;
        }
    }
}

// The information's vector kernels against their scalar forms, bit for
// bit: the mean scores (sums over the points in order) and the residual
// rows, written into panels, a missing response giving 0 in both.
TEST(MarginalInformation, ScoreKernelsGiveTheScalarLoopsBits) {
    const std::size_t width = 16, kinds = 3, points = 9, rows = 3;
    std::vector<double> prob(points * width), factor(points * kinds * width), w(points);
    std::vector<double> x(width), v(width);
    for (std::size_t i = 0; i < width; ++i) {
        x[i] = i % 3 == 0 ? 1.0 : 0.0;
        v[i] = i % 5 == 4 ? 0.0 : 1.0;
        if (v[i] == 0) x[i] = 0;
    }
    for (std::size_t k = 0; k < points; ++k) {
        w[k] = 0.1 + 0.37 * static_cast<double>(k % 4);
        for (std::size_t i = 0; i < width; ++i) {
            prob[k * width + i] = 0.05 + 0.9 / (1 + static_cast<double>(i + k) / 7);
            for (std::size_t u = 0; u < kinds; ++u) {
                factor[(k * kinds + u) * width + i] = std::sin(1.3 * (i + 1) + 0.7 * k + u);
            }
        }
    }
    for (const VectorUnit unit : {VectorUnit::Portable, VectorUnit::Avx2, VectorUnit::Avx512}) {
        const MarginalKernels& kernels = MarginalKernelsFor(unit);
        const int first = 2, last = 7;
        std::vector<double> panels(rows * kinds * width, -1.0);
        const std::size_t row = 1;
        kernels.meanScores({prob.data(), factor.data(), width, kinds}, x.data(), v.data(), w.data(),
                           first, last, &panels[PanelIndex(rows, row, 0)], rows * kTileColumns);
        for (std::size_t u = 0; u < kinds; ++u) {
            for (std::size_t i = 0; i < width; ++i) {
                double sum = 0;
                for (int k = first; k <= last; ++k) {
                    const double e = v[i] != 0 ? w[k] * (x[i] - prob[k * width + i]) : 0.0;
                    sum += e * factor[(k * kinds + u) * width + i];
                }
                EXPECT_EQ(panels[PanelIndex(rows, row, u * width + i)], sum)
                    << kernels.name << " kind " << u << " item " << i;
            }
        }
        std::vector<double> residual(rows * width, -1.0), weighted(rows * width, -1.0);
        const double* pk = &prob[3 * width];
        kernels.residualRow(x.data(), v.data(), pk, 0.3, width, &residual[PanelIndex(rows, row, 0)],
                            &weighted[PanelIndex(rows, row, 0)], rows * kTileColumns);
        for (std::size_t i = 0; i < width; ++i) {
            EXPECT_EQ(residual[PanelIndex(rows, row, i)], x[i] - v[i] * pk[i]) << kernels.name;
            EXPECT_EQ(weighted[PanelIndex(rows, row, i)], v[i] != 0 ? 0.3 * (x[i] - pk[i]) : 0.0)
                << kernels.name;
            EXPECT_EQ(residual[PanelIndex(rows, 0, i)], -1.0) << "another examinee's row";
        }
    }
}

TEST(MarginalEStep, LogLikelihoodIsTheSumOfTheExamineesIntegrals) {
    // Three items, two examinees: the marginal likelihood written out by hand.
    Data d;
    d.a = {1.0, 0.7, 1.4};
    d.b = {-0.5, 0.3, 1.0};
    d.c = {0.0, 0.2, 0.1};
    d.codes = {1, 0, 9, 0, 1, 1};
    d.persons = 2;
    d.items = 3;
    const Quadrature q = NormalQuadrature(61, 6);
    double expected = 0;
    for (std::size_t j = 0; j < 2; ++j) {
        double integral = 0;
        for (int k = 0; k < q.Points(); ++k) {
            double l = q.weight[k];
            for (std::size_t i = 0; i < 3; ++i) {
                const auto code = d.codes[j * 3 + i];
                if (code > 1) continue;
                const double p =
                    d.c[i] + (1 - d.c[i]) / (1 + std::exp(-1.7 * d.a[i] * (q.theta[k] - d.b[i])));
                l *= code == 1 ? p : 1 - p;
            }
            integral += l;
        }
        expected += std::log(integral);
    }
    WorkerPool pool(1);
    PatternPosteriors posteriors(d.View(), q.Points(), BestKernels());
    const ExpectedCounts counts = CountsAt(posteriors, d.Spans(), q, pool);
    EXPECT_NEAR(counts.logLikelihood, expected, 1e-12);
}

// Central differences of the objective's value and gradient: the item's
// expected log-likelihood by (a, d, c), either sign of a, and the log priors
// by (a, b, c).
TEST(MarginalMStep, GradientAndHessianMatchFiniteDifferences) {
    const Quadrature q = NormalQuadrature(21, 5);
    std::vector<double> correct(q.Points()), wrong(q.Points());
    for (int k = 0; k < q.Points(); ++k) {
        correct[k] = 40 * q.weight[k] * (1 + 0.5 * std::sin(k));
        wrong[k] = 30 * q.weight[k] * (1 + 0.4 * std::cos(k));
    }
    Priors priors;
    priors.logA = {true, 0.1, 0.5};
    priors.b = {true, 0, 2};
    priors.c = {true, 5, 17};
    struct Case {
        double a, d, c;
    };
    const Case cases[] = {{1.0, 0.0, 0.2},   {0.4, 0.6, 0.05},  {2.2, -2.6, 0.3},
                          {0.8, -2.0, 0.15}, {-1.3, 0.7, 0.25}, {0.01, -0.4, 0.1}};
    for (bool withPriors : {false, true}) {
        for (const Case& at : cases) {
            if (withPriors && at.a <= 0) continue;
            // With priors the point is read as (a, b, c), b = d.
            auto objective = [&](double a, double d, double c) {
                if (!withPriors) {
                    return ItemExpectedLogLikelihood(BestKernels(), correct.data(), wrong.data(), q,
                                                     a, d, c);
                }
                ItemObjective o;
                AddPriors(o, a, d, c, priors, FreeParameters{});
                return o;
            };
            const ItemObjective o = objective(at.a, at.d, at.c);
            if (!withPriors) {
                // The kernels' sums are the plain ones to rounding.
                const ItemObjective plain =
                    ItemExpectedLogLikelihood(correct.data(), wrong.data(), q, at.a, at.d, at.c);
                EXPECT_NEAR(o.value, plain.value, 1e-13 * std::fabs(plain.value));
                for (int u = 0; u < 3; ++u) {
                    EXPECT_NEAR(o.gradient[u], plain.gradient[u],
                                1e-11 * (1 + std::fabs(plain.value)));
                    for (int v = 0; v < 3; ++v) {
                        EXPECT_NEAR(o.hessian[u][v], plain.hessian[u][v],
                                    1e-11 * (1 + std::fabs(plain.value)));
                    }
                }
            }
            const double h = 1e-5;
            for (int u = 0; u < 3; ++u) {
                double up[3] = {at.a, at.d, at.c}, down[3] = {at.a, at.d, at.c};
                up[u] += h;
                down[u] -= h;
                const ItemObjective hi = objective(up[0], up[1], up[2]);
                const ItemObjective lo = objective(down[0], down[1], down[2]);
                const double slope = (hi.value - lo.value) / (2 * h);
                EXPECT_NEAR(o.gradient[u], slope, 1e-5 * (1 + std::fabs(slope)))
                    << "parameter " << u << " at a=" << at.a << " priors " << withPriors;
                for (int v = 0; v < 3; ++v) {
                    const double curvature = (hi.gradient[v] - lo.gradient[v]) / (2 * h);
                    EXPECT_NEAR(o.hessian[u][v], curvature, 1e-5 * (1 + std::fabs(curvature)))
                        << "entry " << u << "," << v << " at a=" << at.a;
                }
            }
        }
    }
}

// Counts that a 3PL item would give to 5000 examinees on the grid.
void ExpectedCountsOf(const Quadrature& q, double a, double b, double c,
                      std::vector<double>& correct, std::vector<double>& wrong) {
    correct.assign(q.Points(), 0.0);
    wrong.assign(q.Points(), 0.0);
    for (int k = 0; k < q.Points(); ++k) {
        const double p = c + (1 - c) / (1 + std::exp(-1.7 * a * (q.theta[k] - b)));
        correct[k] = 5000 * q.weight[k] * p;
        wrong[k] = 5000 * q.weight[k] * (1 - p);
    }
}

TEST(MarginalMStep, NewtonReachesTheMaximumOnEitherSideOfZero) {
    const Quadrature q = NormalQuadrature(31, 6);
    std::vector<double> correct, wrong;
    ExpectedCountsOf(q, 1.3, 0.4, 0.18, correct, wrong);
    Priors none;
    double a = 1, d = 0, c = 0.2;
    MaximiseItem(BestKernels(), correct.data(), wrong.data(), q, none, FreeParameters{}, a, d, c);
    EXPECT_NEAR(a, 1.3, 1e-6);
    EXPECT_NEAR(LocationOf(a, d), 0.4, 1e-6);
    EXPECT_NEAR(c, 0.18, 1e-6);

    // A negative slope from a start of the other sign: a crosses 0.
    ExpectedCountsOf(q, -0.9, 0.5, 0, correct, wrong);
    a = 1, d = 0, c = 0;
    MaximiseItem(BestKernels(), correct.data(), wrong.data(), q, none,
                 FreeParameters{true, true, false}, a, d, c);
    EXPECT_NEAR(a, -0.9, 1e-6);
    EXPECT_NEAR(LocationOf(a, d), 0.5, 1e-6);

    // Under the log-normal prior a stays above 0.
    Priors logA;
    logA.logA = {true, 0, 0.5};
    a = 1, d = 0, c = 0;
    MaximiseItem(BestKernels(), correct.data(), wrong.data(), q, logA,
                 FreeParameters{true, true, false}, a, d, c);
    EXPECT_GT(a, 0);
    EXPECT_LT(a, 0.9);

    // All correct: the item has no maximum; the search ends inside its
    // reach with finite values.
    std::vector<double> none0(q.Points(), 0.0);
    a = 1, d = 0, c = 0;
    MaximiseItem(BestKernels(), correct.data(), none0.data(), q, none,
                 FreeParameters{true, true, false}, a, d, c);
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(d));
    EXPECT_LE(std::fabs(a), kSlopeReach);
    EXPECT_GT(d, 0);
}

// The M-step moves (a, d, logit c) but keeps the maximum of the log
// posterior by (a, b, c): at its end the posterior's slope by a, b and c
// (central differences) is 0.
TEST(MarginalMStep, PriorsKeepTheirMaximumOnTheSlopeInterceptForm) {
    const Quadrature q = NormalQuadrature(31, 6);
    std::vector<double> correct, wrong;
    ExpectedCountsOf(q, 1.1, -0.3, 0.15, correct, wrong);
    for (int k = 0; k < q.Points(); ++k) correct[k] *= 0.02, wrong[k] *= 0.02;  // 100 examinees
    Priors priors;
    priors.logA = {true, 0, 0.5};
    priors.b = {true, 0.5, 1};
    priors.c = {true, 5, 17};
    double a = 1, d = 0, c = 0.2;
    MaximiseItem(BestKernels(), correct.data(), wrong.data(), q, priors, FreeParameters{}, a, d, c);
    // From 5% beside the maximum, Newton's steps with the exact curvature
    // (the priors' by a, d and logit c included) square the error each
    // time and settle in three; any slip in the curvature makes the steps
    // shrink only geometrically (four to eight of them).
    double nearA = a * 1.05, nearD = d + 0.05, nearC = c * 0.9;
    EXPECT_LE(MaximiseItem(BestKernels(), correct.data(), wrong.data(), q, priors, FreeParameters{},
                           nearA, nearD, nearC),
              3);
    auto posterior = [&](double pa, double pb, double pc) {
        ItemObjective o = ItemExpectedLogLikelihood(BestKernels(), correct.data(), wrong.data(), q,
                                                    pa, -pa * pb, pc);
        AddPriors(o, pa, pb, pc, priors, FreeParameters{});
        return o.value;
    };
    const double at[3] = {a, LocationOf(a, d), c};
    const double h = 1e-6;
    for (int u = 0; u < 3; ++u) {
        double up[3] = {at[0], at[1], at[2]}, down[3] = {at[0], at[1], at[2]};
        up[u] += h;
        down[u] -= h;
        const double slope =
            (posterior(up[0], up[1], up[2]) - posterior(down[0], down[1], down[2])) / (2 * h);
        EXPECT_NEAR(slope, 0, 1e-4) << "parameter " << u;
    }
}

// The engine's right/wrong items of the model at the data's values; a
// Rasch item starts at the common slope given.
std::vector<poly::Item> EngineItems(const Data& d, MarginalModel model) {
    std::vector<poly::Item> items;
    for (std::size_t i = 0; i < d.items; ++i) {
        poly::Item item = poly::ItemOf(2, RulesOf(model), PolytomousModel::None);
        item.a = RulesOf(model).aIsOne ? 1 : d.a[i];
        item.b[0] = d.b[i];
        item.c = item.guessFree ? d.c[i] : 0;
        item.model->fromReported(item);
        items.push_back(item);
    }
    return items;
}

// The items with free parameter p (in the information's order: item after
// item, the common slope last) moved by h.
void Shift(std::vector<poly::Item>& items, std::span<const char> estimated, int p, double h) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!estimated[i]) continue;
        const int free = poly::FreeCount(items[i]);
        if (p < free) {
            std::vector<double> x(poly::kMostFree);
            poly::PackFree(items[i], x);
            x[p] += h;
            poly::UnpackFree(x, items[i]);
            return;
        }
        p -= free;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (estimated[i] && items[i].commonSlope) {
            items[i].a += h;
            items[i].model->report(items[i]);
        }
    }
}

// Minus the central second differences of the marginal log-likelihood plus
// the log priors by the free parameters, row after row.
std::vector<double> SecondDifferences(const std::vector<poly::Item>& items,
                                      std::span<const char> estimated,
                                      const poly::Responses& responses, const Priors& priors,
                                      const Quadrature& q, poly::EmTables& tables) {
    const int n = poly::FreeParameterCount(items, estimated);
    std::vector<double> information(static_cast<std::size_t>(n * n));
    const double h = 1e-4;
    for (int p = 0; p < n; ++p) {
        for (int r = p; r < n; ++r) {
            auto f = [&](double dp, double dr) {
                std::vector<poly::Item> moved = items;
                Shift(moved, estimated, p, dp);
                Shift(moved, estimated, r, dr);
                return poly::EStep(moved, responses, q, tables) +
                       poly::LogPriors(moved, estimated, priors);
            };
            const double hessian = (f(h, h) - f(h, -h) - f(-h, h) + f(-h, -h)) / (4 * h * h);
            information[p * n + r] = information[r * n + p] = -hessian;
        }
    }
    return information;
}

struct InformationCase {
    const char* name;
    MarginalModel model;
    bool priors;
    double missing;
};

// The Rasch model's common slope takes no log-normal prior: it sets the
// scale (the model table's rules).
MarginalSettings SettingsOf(const InformationCase& test) {
    MarginalSettings settings = SettingsFor(test.model);
    settings.quadraturePoints = 31;
    settings.priorLogA.on = test.priors && RulesOf(test.model).priorOnA;
    settings.priorB = {test.priors, 0, 2};
    settings.priorC.on = test.priors && RulesOf(test.model).priorOnC;
    return settings;
}

class MarginalInformation : public ::testing::TestWithParam<InformationCase> {};

// The engine's observed information of right/wrong items (Louis' formula)
// against a central-difference Hessian of the marginal log-likelihood plus
// the log priors by the parameters it moves.
TEST_P(MarginalInformation, EqualsTheFiniteDifferenceHessianOfTheMarginalLikelihood) {
    const InformationCase& test = GetParam();
    Data d = Simulated(300, 4, test.missing, 11, test.model == MarginalModel::ThreePL);
    if (test.model == MarginalModel::Rasch) {
        for (double& a : d.a) a = 0.9;
    }
    const MarginalSettings settings = SettingsOf(test);
    const Priors priors = poly::BinaryPriors(settings);
    // Away from the maximum on purpose: Louis' formula holds at any point.
    const std::vector<poly::Item> items = EngineItems(d, test.model);
    const std::vector<char> estimated(d.items, 1);
    const Quadrature q = NormalQuadrature(settings.quadraturePoints, settings.quadratureRange);
    const poly::Responses responses{d.codes, d.persons, d.items};
    poly::EmTables tables(items, q.Points());
    WorkerPool pool(2);
    const std::vector<double> info = poly::ObservedInformation(
        items, estimated, responses, priors, q, tables, pool, [] { return true; });
    const int n = poly::FreeParameterCount(items, estimated);
    ASSERT_EQ(info.size(), static_cast<std::size_t>(n * n));

    const std::vector<double> second =
        SecondDifferences(items, estimated, responses, priors, q, tables);
    for (int p = 0; p < n; ++p) {
        for (int r = p; r < n; ++r) {
            const double hessian = -second[p * n + r];
            EXPECT_NEAR(info[p * n + r], -hessian, 2e-3 * (1 + std::fabs(hessian)))
                << test.name << " entry " << p << "," << r;
            // Symmetric to the rounding of the terms' order.
            EXPECT_NEAR(info[p * n + r], info[r * n + p], 1e-13 * (1 + std::fabs(hessian)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, MarginalInformation,
    ::testing::Values(InformationCase{"3pl-priors", MarginalModel::ThreePL, true, 0},
                      InformationCase{"3pl-missing", MarginalModel::ThreePL, true, 0.15},
                      InformationCase{"2pl-no-priors", MarginalModel::TwoPL, false, 0},
                      InformationCase{"1pl", MarginalModel::OnePL, false, 0.05},
                      InformationCase{"rasch", MarginalModel::Rasch, true, 0}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == '-') ch = '_';
        }
        return name;
    });

// Louis' matrix products over examinees (tiles of items, several chunks of
// examinees, three threads, an item count that fills no whole tile, a held
// item without rows or columns) give the information the difference
// quotients of the marginal gradient give, which share none of that
// arithmetic, for every model's parameters and with missing responses. The
// gradient's differences by the Rasch model's common slope do not agree
// with Louis' nor with the likelihood's own second differences (the row of
// the common slope is off by up to its whole size), so there the second
// differences of the log posterior are the yardstick, to their own
// accuracy.
TEST_P(MarginalInformation, MatrixProductsEqualTheGradientsDifferences) {
    const InformationCase& test = GetParam();
    Data d = Simulated(700, 13, test.missing, 19, test.model == MarginalModel::ThreePL);
    if (test.model == MarginalModel::Rasch) {
        for (double& a : d.a) a = 1.1;
    }
    MarginalSettings settings = SettingsOf(test);
    settings.quadraturePoints = 61;
    const Priors priors = poly::BinaryPriors(settings);
    const std::vector<poly::Item> items = EngineItems(d, test.model);
    std::vector<char> estimated(d.items, 1);
    estimated[4] = 0;
    const Quadrature q = NormalQuadrature(settings.quadraturePoints, settings.quadratureRange);
    const poly::Responses responses{d.codes, d.persons, d.items};
    poly::EmTables tables(items, q.Points());
    WorkerPool pool(3);
    const auto goOn = [] { return true; };
    const std::vector<double> info =
        poly::LouisInformation(items, estimated, responses, priors, q, tables, pool, goOn);
    const bool common = RulesOf(test.model).commonSlope;
    const std::vector<double> differenced =
        common ? SecondDifferences(items, estimated, responses, priors, q, tables)
               : poly::InformationByDifferences(items, estimated, responses, priors, q, tables,
                                                pool, goOn);
    ASSERT_EQ(info.size(), differenced.size());
    const int n = poly::FreeParameterCount(items, estimated);
    ASSERT_EQ(info.size(), static_cast<std::size_t>(n * n));
    double largest = 0;
    for (int p = 0; p < n; ++p) {
        for (int r = 0; r < n; ++r) {
            const double scale =
                std::sqrt(std::fabs(differenced[p * n + p] * differenced[r * n + r]));
            largest =
                std::max(largest, std::fabs(info[p * n + r] - differenced[p * n + r]) / scale);
        }
    }
    EXPECT_LT(largest, common ? kSecondDifferenceAgreement : kDifferenceAgreement) << test.name;
}

// Leaving the cross-item terms out makes every error smaller, by up to 15%
// on 40 items: each item's own block of the information against the whole.
TEST(MarginalInformation, ItemBlocksAloneGiveNearlyTheSameErrorsOnALongTest) {
    // At the maximum, where the information is positive definite.
    const Data d = Simulated(2000, 40, 0.02, 17);
    const MarginalSettings settings;
    const test_support::RightWrongFit fit =
        test_support::FitRightWrong(d.codes, d.items, settings, {2, VectorUnit::Best, false});
    const poly::Responses responses{d.codes, d.persons, d.items};
    poly::EmTables tables(fit.items, fit.quadrature.Points());
    WorkerPool pool(2);
    const auto goOn = [] { return true; };
    const Priors priors = poly::BinaryPriors(settings);
    for (const bool products : {false, true}) {
        SCOPED_TRACE(products ? "cross-products" : "Louis");
        const std::vector<double> whole =
            poly::LouisInformation(fit.items, fit.estimated, responses, priors, fit.quadrature,
                                   tables, pool, goOn, products);
        const std::vector<double> blocks =
            poly::LouisItemBlocks(fit.items, fit.estimated, responses, priors, fit.quadrature,
                                  tables, pool, goOn, products);
        const int n = poly::FreeParameterCount(fit.items, fit.estimated);
        std::vector<double> wholeErrors;
        ASSERT_TRUE(StandardErrorsFrom(whole, n, wholeErrors));
        std::size_t at = 0, start = 0;
        for (const poly::Item& item : fit.items) {
            const int w = poly::OwnWidth(item);
            const std::vector<double> block(
                blocks.begin() + static_cast<std::ptrdiff_t>(at),
                blocks.begin() + static_cast<std::ptrdiff_t>(at + w * w));
            std::vector<double> byItem;
            ASSERT_TRUE(StandardErrorsFrom(block, w, byItem));
            for (int u = 0; u < w; ++u) {
                const double ratio = byItem[u] / wholeErrors[start + u];
                EXPECT_GT(ratio, 0.8) << "parameter " << start + u;
                EXPECT_LE(ratio, 1.0 + 1e-9) << "parameter " << start + u;
            }
            at += static_cast<std::size_t>(w * w);
            start += static_cast<std::size_t>(w);
        }
        EXPECT_EQ(at, blocks.size());
    }
}

// The cross-product estimate (the examinees' gradients' outer products and
// the priors' curvature) comes near the observed information's errors on
// data the model fits, and is the same bits on any number of threads.
TEST(MarginalInformation, CrossProductsGiveNearlyTheSameErrorsWhereTheModelFits) {
    const Data d = Simulated(3000, 20, 0.02, 23);
    const MarginalSettings settings;
    const test_support::RightWrongFit fit =
        test_support::FitRightWrong(d.codes, d.items, settings, {2, VectorUnit::Best, false});
    const poly::Responses responses{d.codes, d.persons, d.items};
    const Priors priors = poly::BinaryPriors(settings);
    auto errors = [&](StandardErrorMethod method, unsigned threads) {
        std::vector<poly::Item> items = fit.items;
        poly::EmTables tables(items, fit.quadrature.Points());
        WorkerPool pool(threads);
        EXPECT_TRUE(poly::SetStandardErrors(
            items, fit.estimated, responses, priors, fit.quadrature, tables, pool,
            [] { return true; }, nullptr, method));
        std::vector<double> se;
        for (const poly::Item& item : items) se.insert(se.end(), {item.seA, item.seB[0], item.seC});
        return se;
    };
    const std::vector<double> louis = errors(StandardErrorMethod::Louis, 2);
    const std::vector<double> products = errors(StandardErrorMethod::CrossProduct, 2);
    EXPECT_EQ(errors(StandardErrorMethod::CrossProduct, 1), products);
    ASSERT_EQ(products.size(), louis.size());
    for (std::size_t p = 0; p < louis.size(); ++p) {
        ASSERT_GT(louis[p], 0) << p;
        // The errors of b and c by the delta method from a, d and logit c,
        // in which the products are formed: up to 30% apart (20% where
        // they were formed in a, b and c).
        EXPECT_NEAR(products[p] / louis[p], 1.0, 0.3) << "parameter " << p;
    }
}

// The grid runs from mean - range SD to mean + range SD, symmetric about the
// mean, and its weights give the population's mean and SD.
TEST(MarginalQuadrature, IsSymmetricAboutTheMeanAndSpansTheRange) {
    const Quadrature q = NormalQuadrature(61, 6, 0.5, 2);
    ASSERT_EQ(q.Points(), 61);
    EXPECT_NEAR(q.theta.front(), 0.5 - 12, 1e-12);
    EXPECT_NEAR(q.theta.back(), 0.5 + 12, 1e-12);
    double total = 0, mean = 0, square = 0;
    for (int k = 0; k < 61; ++k) {
        EXPECT_NEAR(q.theta[k] - 0.5, 0.5 - q.theta[60 - k], 1e-12) << k;
        EXPECT_NEAR(q.weight[k], q.weight[60 - k], 1e-15) << k;
        EXPECT_NEAR(q.logWeight[k], std::log(q.weight[k]), 1e-12) << k;
        total += q.weight[k];
        mean += q.weight[k] * q.theta[k];
        square += q.weight[k] * (q.theta[k] - 0.5) * (q.theta[k] - 0.5);
    }
    EXPECT_NEAR(total, 1, 1e-14);
    EXPECT_NEAR(mean, 0.5, 1e-12);
    EXPECT_NEAR(std::sqrt(square), 2, 1e-6);  // the tails beyond 6 SD are left out
}

TEST(MarginalInformation, StandardErrorsAreTheRootsOfTheInverseDiagonal) {
    // [[4, 2], [2, 3]]^-1 = [[3, -2], [-2, 4]] / 8.
    std::vector<double> se;
    ASSERT_TRUE(StandardErrorsFrom({4, 2, 2, 3}, 2, se));
    EXPECT_NEAR(se[0], std::sqrt(3.0 / 8), 1e-15);
    EXPECT_NEAR(se[1], std::sqrt(4.0 / 8), 1e-15);
    EXPECT_FALSE(StandardErrorsFrom({1, 2, 2, 1}, 2, se));
}

// Every number the engine's EM, the information and the scores give right/
// wrong items is the same bits on any number of threads and on every vector
// unit (one the processor lacks falls back to the widest it has).
TEST(MarginalEm, SameBitsOnEveryThreadCountAndVectorUnit) {
    const Data base = Simulated(2100, 15, 0.05, 5);
    MarginalSettings settings;
    settings.maxCycles = 40;
    struct Way {
        unsigned threads;
        VectorUnit unit;
    };
    const Way ways[] = {{1, VectorUnit::Best},   {2, VectorUnit::Best}, {3, VectorUnit::Best},
                        {3, VectorUnit::Avx512}, {1, VectorUnit::Avx2}, {2, VectorUnit::Portable}};
    const poly::Responses responses{base.codes, base.persons, base.items};
    test_support::RightWrongFit first;
    std::vector<double> firstInfo, firstTheta;
    for (const Way& way : ways) {
        const test_support::RightWrongFit fit = test_support::FitRightWrong(
            base.codes, base.items, settings, {way.threads, way.unit, true});
        poly::EmTables tables(fit.items, fit.quadrature.Points(), way.unit);
        WorkerPool pool(way.threads);
        const std::vector<double> info = poly::ObservedInformation(
            fit.items, fit.estimated, responses, poly::BinaryPriors(settings), fit.quadrature,
            tables, pool, [] { return true; }, way.unit);
        std::vector<double> theta(base.persons), se(base.persons);
        poly::ScoreExpected(fit.items, responses, fit.quadrature, tables, pool, theta, se);
        theta.insert(theta.end(), se.begin(), se.end());
        if (firstInfo.empty()) {
            first = fit, firstInfo = info, firstTheta = theta;
            continue;
        }
        const std::string where =
            std::to_string(way.threads) + " threads, " + MarginalKernelsFor(way.unit).name;
        EXPECT_EQ(fit.a, first.a) << where;
        EXPECT_EQ(fit.b, first.b) << where;
        EXPECT_EQ(fit.c, first.c) << where;
        EXPECT_EQ(fit.seA, first.seA) << where;
        EXPECT_EQ(fit.seB, first.seB) << where;
        EXPECT_EQ(fit.seC, first.seC) << where;
        EXPECT_EQ(info, firstInfo) << where;
        EXPECT_EQ(theta, firstTheta) << where;
        EXPECT_EQ(fit.em.logLikelihood, first.em.logLikelihood) << where;
    }
}

}  // namespace
}  // namespace tarvo::mml

// The terms between items of the polytomous observed information, as the
// tiled products form them, against the plain formula they replaced: for
// every pair of estimated items i < i2, minus the sum over examinees and the
// points of each one's posterior range of w_jq g_i(x_ij, q) g_i2(x_i2j, q)',
// on mixed tests (graded, partial credit with its own and a common slope, a
// rated item, nominal, 3PL and 2PL items, a held item, missing responses).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "estimation/kernels/mml_kernels.h"
#include "estimation/marginal/mml_quadrature.h"
#include "estimation/polytomous/poly_louis.h"
#include "poly_test_items.h"

namespace tarvo::poly {
namespace {

using test_items::Binary;
using test_items::Graded;
using test_items::Partial;

Item OfModel(PolytomousModel model, int categories, double a, double shift) {
    Item item = PolytomousItem(categories, model);
    item.a = a;
    for (int k = 0; k + 1 < categories; ++k) item.b[k] = shift - 0.8 + 0.7 * k;
    InterceptsFromThresholds(item);
    for (int k = 0; k + 1 < categories; ++k) item.slopes[k] = a * (k + 1) / (categories - 1.0);
    return item;
}

// The item as its own parameters see it: a common slope its own.
Item OwnItem(Item item) {
    if (item.commonSlope) {
        item.slopeFree = true;
        item.commonSlope = false;
    }
    return item;
}

// Inputs of the pass: codes with missing responses, each examinee's
// posterior over a range of points (0 outside it), and the items' scores.
struct Case {
    std::vector<Item> items;
    std::vector<char> estimated;
    std::size_t persons = 0;
    mml::Quadrature quadrature;
    std::vector<std::uint8_t> codes;
    std::vector<int> start, width;
    std::vector<double> scores, posteriors;
    std::vector<std::size_t> scoreAt;
    std::vector<PointRange> ranges;
    std::size_t own = 0;

    PairInputs Inputs() const {
        return PairInputs{items,      estimated,  Responses{codes, persons, items.size()},
                          start,      width,      scores,
                          scoreAt,    posteriors, ranges,
                          &quadrature};
    }
};

Case MakeCase(std::vector<Item> items, std::vector<char> estimated, std::size_t persons,
              std::uint32_t seed) {
    Case c;
    c.items = std::move(items);
    c.estimated = std::move(estimated);
    c.persons = persons;
    c.quadrature = mml::NormalQuadrature(21, 5);
    const int points = c.quadrature.Points();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform;
    const std::size_t count = c.items.size();
    for (std::size_t j = 0; j < persons; ++j) {
        for (const Item& item : c.items) {
            const bool missing = uniform(random) < 0.1;
            const int k = static_cast<int>(uniform(random) * item.categories);
            c.codes.push_back(
                static_cast<std::uint8_t>(missing ? 9 : std::min(k, item.categories - 1)));
        }
    }
    c.scoreAt.assign(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const int w = OwnWidth(c.items[i]);
        c.start.push_back(c.estimated[i] ? static_cast<int>(c.own) : -1);
        c.width.push_back(c.estimated[i] ? w : 0);
        if (c.estimated[i]) c.own += static_cast<std::size_t>(w);
        c.scoreAt[i + 1] =
            c.scoreAt[i] + static_cast<std::size_t>(c.items[i].categories * points * c.width[i]);
    }
    c.scores.assign(c.scoreAt.back(), 0.0);
    std::vector<double> p(kMostCategories), d(kMostCategories * kMostFree);
    for (std::size_t i = 0; i < count; ++i) {
        if (!c.estimated[i]) continue;
        const Item item = OwnItem(c.items[i]);
        const int w = c.width[i];
        for (int q = 0; q < points; ++q) {
            CategoryProbabilities(item, c.quadrature.theta[q], p);
            CategoryDerivatives(item, c.quadrature.theta[q], p, d);
            for (int k = 0; k < item.categories; ++k) {
                for (int u = 0; u < w; ++u) {
                    c.scores[c.scoreAt[i] + static_cast<std::size_t>((k * points + q) * w + u)] =
                        d[static_cast<std::size_t>(k * w + u)] / p[static_cast<std::size_t>(k)];
                }
            }
        }
    }
    c.posteriors.assign(persons * static_cast<std::size_t>(points), 0.0);
    std::uniform_int_distribution<int> point(0, points - 1);
    for (std::size_t j = 0; j < persons; ++j) {
        int first = point(random), last = point(random);
        if (first > last) std::swap(first, last);
        c.ranges.push_back(PointRange{first, last});
        double sum = 0;
        for (int q = first; q <= last; ++q) {
            sum += c.posteriors[j * points + q] = std::exp(3 * uniform(random));
        }
        for (int q = first; q <= last; ++q) c.posteriors[j * points + q] /= sum;
    }
    return c;
}

// The plain formula, with the sum of the magnitudes of each entry's terms.
void PlainPairTerms(const Case& c, std::vector<double>& terms, std::vector<double>& scale) {
    const int points = c.quadrature.Points();
    terms.assign(c.own * c.own, 0.0);
    scale.assign(c.own * c.own, 0.0);
    const std::size_t count = c.items.size();
    auto score = [&](std::size_t i, int k, int q) {
        return &c.scores[c.scoreAt[i] + static_cast<std::size_t>((k * points + q) * c.width[i])];
    };
    for (std::size_t j = 0; j < c.persons; ++j) {
        const std::uint8_t* row = &c.codes[j * count];
        for (std::size_t i = 0; i < count; ++i) {
            if (!c.estimated[i] || row[i] >= c.items[i].categories) continue;
            for (std::size_t i2 = i + 1; i2 < count; ++i2) {
                if (!c.estimated[i2] || row[i2] >= c.items[i2].categories) continue;
                for (int q = c.ranges[j].first; q <= c.ranges[j].last; ++q) {
                    const double w = c.posteriors[j * points + q];
                    const double* g = score(i, row[i], q);
                    const double* g2 = score(i2, row[i2], q);
                    for (int u = 0; u < c.width[i]; ++u) {
                        for (int v = 0; v < c.width[i2]; ++v) {
                            const std::size_t at = (c.start[i] + u) * c.own + c.start[i2] + v;
                            terms[at] -= w * g[u] * g2[v];
                            scale[at] += std::abs(w * g[u] * g2[v]);
                        }
                    }
                }
            }
        }
    }
}

std::vector<double> PassTerms(const Case& c, unsigned threads, VectorUnit unit) {
    WorkerPool pool(threads);
    std::vector<double> information(c.own * c.own, 0.0);
    EXPECT_TRUE(SubtractPairTerms(
        c.Inputs(), MarginalKernelsFor(unit), pool, [] { return true; }, information, c.own));
    return information;
}

std::vector<Item> MixedItems() {
    Item rated = OfModel(PolytomousModel::Rsm, 5, 1.0, 0.2);  // fewer parameters than categories
    return {Graded(1.2, {-1.0, 0.2, 1.1}),
            Partial(0.8, {-0.6, 0.7}),
            Binary(1.1, -0.2, 0.2),
            OfModel(PolytomousModel::Pcm, 4, 0.9, -0.3),
            rated,
            OfModel(PolytomousModel::Nominal, 4, 1.3, 0.1),
            Binary(0.9, 0.3),
            Graded(-0.7, {-0.4, 0.8})};
}

void ExpectPlain(const Case& c, const std::vector<double>& formed) {
    std::vector<double> plain, scale;
    PlainPairTerms(c, plain, scale);
    ASSERT_EQ(formed.size(), plain.size());
    for (std::size_t x = 0; x < plain.size(); ++x) {
        // Below the diagonal and within items the pass leaves the entries.
        if (scale[x] == 0) {
            EXPECT_EQ(formed[x], 0.0) << x;
            continue;
        }
        EXPECT_NEAR(formed[x], plain[x], 1e-13 * scale[x]) << "entry " << x;
    }
}

TEST(PolytomousPairTerms, MatchThePlainFormulaOnAMixedTest) {
    const Case c = MakeCase(MixedItems(), {1, 1, 1, 1, 1, 1, 1, 0}, 300, 7);
    const std::vector<double> one = PassTerms(c, 1, VectorUnit::Best);
    ExpectPlain(c, one);
    EXPECT_EQ(PassTerms(c, 3, VectorUnit::Best), one) << "the same bits on three threads";
    EXPECT_EQ(PassTerms(c, 2, VectorUnit::Portable), one) << "the same bits on every unit";
}

// More examinees than one panel holds at a point and more columns than one
// tile, held items between estimated ones.
TEST(PolytomousPairTerms, MatchThePlainFormulaAcrossPanelsAndTiles) {
    std::vector<Item> items;
    std::vector<char> estimated;
    for (int copy = 0; copy < 4; ++copy) {
        for (const Item& item : MixedItems()) items.push_back(item);
        for (const char e : {1, 0, 1, 1, 1, 1, 1, 1}) estimated.push_back(e);
    }
    const Case c = MakeCase(items, estimated, 1500, 11);
    const std::vector<double> one = PassTerms(c, 1, VectorUnit::Best);
    ExpectPlain(c, one);
    EXPECT_EQ(PassTerms(c, 3, VectorUnit::Best), one) << "the same bits on three threads";
}

TEST(PolytomousPairTerms, StopsWhenToldAndTakesNothingWithoutPairs) {
    const Case c = MakeCase(MixedItems(), {1, 1, 1, 1, 1, 1, 1, 1}, 50, 3);
    WorkerPool pool(2);
    std::vector<double> information(c.own * c.own, 0.0);
    EXPECT_FALSE(SubtractPairTerms(
        c.Inputs(), MarginalKernelsFor(VectorUnit::Best), pool, [] { return false; }, information,
        c.own));
    const Case lone = MakeCase({Graded(1.0, {-0.5, 0.5})}, {1}, 50, 3);
    std::vector<double> single(lone.own * lone.own, 0.0);
    EXPECT_TRUE(SubtractPairTerms(
        lone.Inputs(), MarginalKernelsFor(VectorUnit::Best), pool, [] { return true; }, single,
        lone.own));
    EXPECT_EQ(single, std::vector<double>(lone.own * lone.own, 0.0));
}

}  // namespace
}  // namespace tarvo::poly

#include <algorithm>
#include <array>
#include <vector>

#include "estimation/polytomous/poly_louis.h"

namespace tarvo::poly {

namespace {

// Examinees whose rows one product takes at most, and how many of them one
// task writes into the panels.
constexpr std::size_t kMostRows = 256;
constexpr std::size_t kRowsPerTask = 32;

constexpr std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
constexpr std::size_t FirstColumn(std::size_t r) { return r / kTileColumns * kTileColumns; }

// Each estimated item's columns in the products and the factors that turn
// them back into its scores at every point.
struct Columns {
    std::vector<std::size_t> at;        // per item, its first column
    std::vector<int> count;             // per item, its columns (0 when not estimated)
    std::vector<char> residual;         // per item, category residuals (else its scores)
    std::vector<std::size_t> factorAt;  // per item, its factors at point 0
    std::size_t total = 0;
};

}  // namespace

int PairColumns(int categories, int width) { return std::min(categories - 1, width); }

// Item i's score at point q for score x is g_xq. Where the item's categories
// but one are no more than its own parameters, it is written as
//   g_xq = sum over k >= 1 of (1[x = k] - P_kq) (g_kq - g_0q),
// which holds because sum_k P_kq g_kq = sum_k dP_kq = 0: one column per
// category past the first, the category residual e_k = 1[x = k] - P_kq
// (0 for no response), and the factors F_kq = g_kq - g_0q. A right/wrong
// item so takes one column however many parameters it has. Otherwise its
// columns are its scores and the factors the identity.
//
// The pair term of items i and i2 is then
//   sum_q F_iq' G_q(i, i2) F_i2q,  G_q = sum_j w_jq c_jq c_jq',
// c_jq examinee j's columns at q and w_jq its posterior. G_q is a product
// over examinees of the weighted columns and the columns, formed over the
// examinees whose posterior reaches q, in order, a panel of rows at a time
// by the kernels' tiles (a band of rows per task), then folded into the
// information (an item's rows per task) before the next point.
bool SubtractPairTerms(const PairInputs& in, const MarginalKernels& kernels, WorkerPool& pool,
                       const std::function<bool()>& keepGoing, std::span<double> information,
                       std::size_t own) {
    const std::size_t itemCount = in.items.size();
    const int points = in.quadrature->Points();
    const std::size_t pointCount = static_cast<std::size_t>(points);

    Columns columns;
    columns.at.assign(itemCount, 0);
    columns.count.assign(itemCount, 0);
    columns.residual.assign(itemCount, 0);
    columns.factorAt.assign(itemCount, 0);
    std::size_t factorTotal = 0;
    for (std::size_t i = 0; i < itemCount; ++i) {
        columns.at[i] = columns.total;
        if (!in.estimated[i]) continue;
        const int c = PairColumns(in.items[i].categories, in.width[i]);
        columns.count[i] = c;
        columns.residual[i] = c == in.items[i].categories - 1 ? 1 : 0;
        columns.factorAt[i] = factorTotal;
        factorTotal += static_cast<std::size_t>(c * in.width[i]) * pointCount;
        columns.total += static_cast<std::size_t>(c);
    }
    const std::size_t total = columns.total;
    if (total == 0) return true;
    const std::size_t padded = RoundUp(total, kTileColumns);

    // Per point the residual columns' P_kq (k >= 1), and per item and point
    // its factors, c rows of its own parameters.
    std::vector<double> prob(pointCount * total, 0.0);
    std::vector<double> factor(factorTotal, 0.0);
    std::array<double, kMostCategories> p{};
    for (std::size_t i = 0; i < itemCount; ++i) {
        const int c = columns.count[i];
        if (c == 0) continue;
        const int w = in.width[i];
        for (int q = 0; q < points; ++q) {
            double* f = &factor[columns.factorAt[i] + static_cast<std::size_t>(q * c * w)];
            if (!columns.residual[i]) {
                for (int a = 0; a < c; ++a) f[a * w + a] = 1.0;
                continue;
            }
            CategoryProbabilities(in.items[i], in.quadrature->theta[q], p);
            const double* g0 = &in.scores[in.scoreAt[i] + static_cast<std::size_t>(q * w)];
            for (int k = 1; k <= c; ++k) {
                prob[static_cast<std::size_t>(q) * total + columns.at[i] +
                     static_cast<std::size_t>(k - 1)] = p[k];
                const double* gk =
                    &in.scores[in.scoreAt[i] + static_cast<std::size_t>((k * points + q) * w)];
                for (int u = 0; u < w; ++u) f[(k - 1) * w + u] = gk[u] - g0[u];
            }
        }
    }

    // A panel's rows: fewer where the columns are many, so that one column
    // panel of the unweighted rows stays in the core's second cache.
    const std::size_t most =
        std::clamp<std::size_t>(RoundUp(65536 / padded, kRowsPerTask), kRowsPerTask, kMostRows);
    std::vector<double> weighted(most * padded, 0.0), plain(most * padded, 0.0);
    std::vector<std::size_t> members(most);
    std::vector<double> products(padded * padded, 0.0);

    // Every residual column's item and category, so that a row is formed
    // column after column without asking each item its form.
    std::vector<std::uint32_t> itemOf;
    std::vector<std::size_t> columnOf;
    std::vector<std::uint8_t> categoryOf, categoriesOf;
    std::vector<std::size_t> scoreItems;
    for (std::size_t i = 0; i < itemCount; ++i) {
        if (columns.count[i] > 0 && !columns.residual[i]) scoreItems.push_back(i);
        for (int k = 1; columns.residual[i] && k <= columns.count[i]; ++k) {
            itemOf.push_back(static_cast<std::uint32_t>(i));
            columnOf.push_back(columns.at[i] + static_cast<std::size_t>(k - 1));
            categoryOf.push_back(static_cast<std::uint8_t>(k));
            categoriesOf.push_back(static_cast<std::uint8_t>(in.items[i].categories));
        }
    }
    // Each task's row of columns before it goes into the panels.
    std::vector<double> scratch((most + kRowsPerTask - 1) / kRowsPerTask * padded, 0.0);

    // Examinee j's columns at point q into row r of the panels of rows rows,
    // through the task's row e (zeros past the last column).
    auto fillRow = [&](std::size_t j, int q, std::size_t r, std::size_t rows, double* e) {
        const std::uint8_t* codes = in.responses.Row(j).data();
        const double weight = in.posteriors[j * pointCount + static_cast<std::size_t>(q)];
        const double* pq = &prob[static_cast<std::size_t>(q) * total];
        for (std::size_t x = 0; x < itemOf.size(); ++x) {
            // Without branches: whether the code is the category is as
            // likely as not.
            const int code = codes[itemOf[x]];
            const double answered = static_cast<double>(code < categoriesOf[x]);
            const double indicator = static_cast<double>(code == categoryOf[x]);
            e[columnOf[x]] = answered * (indicator - pq[columnOf[x]]);
        }
        for (const std::size_t i : scoreItems) {
            const int code = codes[i];
            const int w = in.width[i];
            double* to = e + columns.at[i];
            if (code >= in.items[i].categories) {
                std::fill_n(to, columns.count[i], 0.0);
                continue;
            }
            const double* g =
                &in.scores[in.scoreAt[i] + static_cast<std::size_t>((code * points + q) * w)];
            std::copy_n(g, columns.count[i], to);
        }
        for (std::size_t block = 0; block < padded; block += kTileColumns) {
            double* to = &plain[PanelIndex(rows, r, block)];
            double* y = &weighted[PanelIndex(rows, r, block)];
            for (std::size_t l = 0; l < kTileColumns; ++l) {
                to[l] = e[block + l];
                y[l] = weight * e[block + l];
            }
        }
    };
    // The products of the members' rows into the upper tiles, a band of
    // rows per task.
    auto addMembers = [&](int q, std::size_t rows) {
        pool.ForEach((rows + kRowsPerTask - 1) / kRowsPerTask, [&](std::size_t task) {
            const std::size_t last = std::min(rows, (task + 1) * kRowsPerTask);
            double* e = &scratch[task * padded];
            for (std::size_t r = task * kRowsPerTask; r < last; ++r) {
                fillRow(members[r], q, r, rows, e);
            }
        });
        pool.ForEach(padded / kTileRows, [&](std::size_t band) {
            const std::size_t r = band * kTileRows;
            const double* a = &weighted[PanelIndex(rows, 0, r)];
            for (std::size_t c = FirstColumn(r); c < padded; c += kTileColumns) {
                kernels.crossTile(a, kTileColumns, &plain[PanelIndex(rows, 0, c)], kTileColumns,
                                  rows, &products[r * padded + c], padded);
            }
        });
    };

    for (int q = 0; q < points; ++q) {
        if (!keepGoing()) return false;
        for (std::size_t r = 0; r < padded; ++r) {
            std::fill_n(products.begin() + static_cast<std::ptrdiff_t>(r * padded + FirstColumn(r)),
                        padded - FirstColumn(r), 0.0);
        }
        std::size_t rows = 0, reached = 0;
        for (std::size_t j = 0; j < in.responses.persons; ++j) {
            if (q < in.ranges[j].first || q > in.ranges[j].last) continue;
            members[rows++] = j;
            ++reached;
            if (rows == most) {
                addMembers(q, rows);
                rows = 0;
            }
        }
        if (rows > 0) addMembers(q, rows);
        if (reached == 0) continue;

        // Fold: item i's rows take F_iq' G_q(i, i2) F_i2q of every later
        // item i2.
        pool.ForEach(itemCount, [&](std::size_t i) {
            const int c = columns.count[i];
            if (c == 0) return;
            const int w = in.width[i];
            const std::size_t s0 = static_cast<std::size_t>(in.start[i]);
            const double* f = &factor[columns.factorAt[i] + static_cast<std::size_t>(q * c * w)];
            std::array<double, kMostFree * kMostFree> h;
            for (std::size_t i2 = i + 1; i2 < itemCount; ++i2) {
                const int c2 = columns.count[i2];
                if (c2 == 0) continue;
                const int w2 = in.width[i2];
                const std::size_t t0 = static_cast<std::size_t>(in.start[i2]);
                const double* f2 =
                    &factor[columns.factorAt[i2] + static_cast<std::size_t>(q * c2 * w2)];
                // h = G_q(i, i2) F_i2q, c by w2.
                for (int a = 0; a < c; ++a) {
                    const double* g =
                        &products[(columns.at[i] + static_cast<std::size_t>(a)) * padded +
                                  columns.at[i2]];
                    for (int v = 0; v < w2; ++v) {
                        double sum = 0;
                        for (int b = 0; b < c2; ++b) sum += g[b] * f2[b * w2 + v];
                        h[static_cast<std::size_t>(a * w2 + v)] = sum;
                    }
                }
                for (int u = 0; u < w; ++u) {
                    double* to = &information[(s0 + static_cast<std::size_t>(u)) * own + t0];
                    for (int v = 0; v < w2; ++v) {
                        double sum = 0;
                        for (int a = 0; a < c; ++a)
                            sum += f[a * w + u] * h[static_cast<std::size_t>(a * w2 + v)];
                        to[v] -= sum;
                    }
                }
            }
        });
    }
    return true;
}

}  // namespace tarvo::poly

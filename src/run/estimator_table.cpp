#include "run/estimator_table.h"

#include <array>

#include "estimation/classic/classic_estimators.h"
#include "estimation/polytomous/polytomous_estimator.h"

namespace tarvo {

namespace {

struct EstimatorRow {
    Method method;
    std::unique_ptr<Estimator> (*make)(const RunRequest&);
};

// One row per method: the classic estimator picks its path from the mode
// table; the marginal one reads every item through its row of the item
// model table, whatever the items' models and groups.
constexpr std::array<EstimatorRow, 2> kEstimators{{
    {Method::Classic, MakeClassicEstimator},
    {Method::Marginal, MakePolytomousEstimator},
}};

}  // namespace

std::unique_ptr<Estimator> MakeEstimator(const RunRequest& request) {
    for (const EstimatorRow& row : kEstimators) {
        if (row.method == request.method) return row.make(request);
    }
    return MakeClassicEstimator(request);
}

}  // namespace tarvo

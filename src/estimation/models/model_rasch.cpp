// Rasch (1PL with a common slope): b per item and one slope that every
// item of the model shares, estimated once.
#include "estimation/models/model_table.h"
#include "estimation/models/right_wrong_items.h"

namespace tarvo::models {

namespace {
constexpr std::string_view kNames[] = {"b"};

constexpr ItemModel RaschRow() {
    ItemModel row = right_wrong::Row("rasch", "Rasch (1PL with a common slope)", kNames, false,
                                     false, {true, true, false, false, false, false, false});
    row.commonSlope = true;
    return row;
}
}  // namespace

const ItemModel kRasch = RaschRow();

}  // namespace tarvo::models

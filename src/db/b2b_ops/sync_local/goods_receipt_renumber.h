#pragma once
// A goods receipt that has not reached the cloud, given a new code because
// the cloud's receipt of its code is another installation's (two machines
// receiving on one purchase order both give out "GRN-<order>-01").
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/b2b_ops/sync_local/renumber.h"
#include "models/result.h"

namespace zarem::db {

// Picks the new code from the receipt's order code and every local receipt
// code; the caller adds the cloud's codes it knows.
using GoodsReceiptCodeChooser =
    std::function<std::string(std::string_view po_code, const std::vector<std::string>& local_codes)>;

// One BEGIN IMMEDIATE transaction: the chosen code is written to the
// receipt and its `updated_at` moves. Refused for a receipt already linked
// to the cloud, and for a chosen code that is blank, unchanged or already a
// local receipt's. The receipt's stock movements carry the order's code,
// not the receipt's, so nothing else has to follow.
Result<DocumentRenumbering> renumber_local_goods_receipt(const SharedDatabase& shared, std::int64_t receipt_id,
                                                         const GoodsReceiptCodeChooser& choose);

}  // namespace zarem::db

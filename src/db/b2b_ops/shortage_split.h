#pragma once
// The automatic split of shortage lines into draft purchase orders, one per
// preferred supplier of the items. Lines that cannot be ordered this way are
// counted by reason instead: no preferred supplier, already covered by what
// is coming for stock, or held by their order's deposit.
#include <cstdint>
#include <vector>

#include "db/b2b_ops/purchase_orders.h"
#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::b2b {

struct ShortageSplitResult {
    std::vector<PurchaseOrderBundle> created;  // in order of creation (ascending supplier id)
    std::int64_t missing_supplier_count = 0;
    std::int64_t covered_count = 0;
    std::int64_t blocked_count = 0;
    bool operator==(const ShortageSplitResult&) const = default;
};

// Splits the requested sales-order lines (an empty list asks for every
// line). The shortages are read inside the same immediate transaction that
// writes the drafts, so two splits started together (on one connection or
// two) cannot both order the same lines: the second sees the first's
// drafts. What is coming for stock (lines of open orders tied to no
// sales-order line) is used up in allocation order by the lines that pass
// the deposit gate, the unrequested ones included, so a requested line only
// counts on what the earlier lines left. Each draft takes the line's estimated cost, else the catalog
// cost, and the supplier's default VAT. Any refusal or read error rolls the
// whole run back: either every draft exists or none does.
Result<ShortageSplitResult> split_shortages_into_draft_pos(const db::SharedDatabase& shared, const Actor& actor,
                                                           const std::vector<std::int64_t>& so_item_ids);

}  // namespace zarem::b2b

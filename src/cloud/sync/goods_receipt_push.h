#pragma once
// The goods-receipt step of the synchronisation run: a receipt goes to the
// cloud once, when its purchase order is there, and is never updated after.
#include <cstdint>
#include <set>

#include "cloud/session.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

struct GoodsReceiptPushInput {
    UserRole role = UserRole::Sales;
};

struct GoodsReceiptPushResult {
    db::IdMap gr_ids;                 // local id -> cloud id
    std::set<std::int64_t> live_ids;  // every cloud id seen or created
    // Set when the step read the complete cloud list: only then is
    // `live_ids` the live set of the reconcile, which otherwise fetches it.
    bool live_ids_complete = false;
    std::uint64_t pushed = 0;
};

Result<GoodsReceiptPushResult> push_goods_receipts_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                    const GoodsReceiptPushInput& in);

}  // namespace zarem::cloud

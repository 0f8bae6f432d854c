#pragma once
// The goods-receipt step of the synchronisation run: a receipt goes to the
// cloud once, when its purchase order is there, and is never updated after.
//
// The cloud keeps no creator a receipt could be told apart by, so a cloud
// receipt holding a local receipt's code is taken for it only when it is on
// the same purchase order with the same received quantity and value (a
// creation whose reply was lost). Any other is another installation's
// receipt on that order: the local one takes the next free number after
// the order's code, counting local and cloud codes, and is created under
// it. Without that, two machines receiving on one order before syncing
// would leave one receipt off the cloud for good.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cloud/pull/master_data.h"
#include "cloud/records_push_receipts.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

struct GoodsReceiptPushInput {
    UserRole role = UserRole::Sales;
    const db::IdMap* po_ids = nullptr;                  // local purchase order -> cloud id
    const CloudCatalogSkuMap* catalog_sku_ids = nullptr;  // key form of SKU -> cloud catalog id
};

struct GoodsReceiptPushResult {
    db::IdMap gr_ids;                 // local id -> cloud id
    std::set<std::int64_t> live_ids;  // every cloud id seen or created
    // Set when the step read the complete cloud list: only then is
    // `live_ids` the live set of the reconcile, which otherwise fetches it.
    bool live_ids_complete = false;
    std::uint64_t pushed = 0;
    // Receipts this run gave a new code, in the order it changed them.
    std::vector<RenumberedDocumentCode> renumbered;
};

// The lines as the cloud keeps them: each line's catalog id replaced by the
// cloud id of its SKU (null when the SKU is blank or unknown there), its
// `po_item_id` the local one. A stored text that does not parse goes as it
// is stored; a blank one as "[]".
std::string goods_receipt_lines_for_cloud(const GoodsReceipt& g, const CloudCatalogSkuMap* catalog_sku_ids);

// The creation body of `g` on the cloud order `cloud_po_id`; `now` stands in
// for a receipt without any time.
CloudGoodsReceiptPush goods_receipt_push_record(const GoodsReceipt& g, std::int64_t cloud_po_id,
                                                const CloudCatalogSkuMap* catalog_sku_ids, const std::string& now);

Result<GoodsReceiptPushResult> push_goods_receipts_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                            const GoodsReceiptPushInput& in);

}  // namespace zarem::cloud

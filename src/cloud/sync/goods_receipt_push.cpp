#include "cloud/sync/goods_receipt_push.h"

namespace zarem::cloud {

Result<GoodsReceiptPushResult> push_goods_receipts_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                    const GoodsReceiptPushInput& in) {
    (void)session;
    (void)shared;
    (void)in;
    return GoodsReceiptPushResult{};
}

}  // namespace zarem::cloud

#pragma once
// Changes to a purchase order after it was created: its header (supplier,
// dates, note), its whole line list, closing it short at what arrived or
// cancelling it, and the stock-replenishment order that serves no sales
// order. Each takes the acting user, refuses a role that may not manage
// purchase orders and runs in one immediate transaction, judging status,
// receipts and payments as they stand when it runs (the AP paid is summed
// from the vouchers, not read from the order's stored column).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/purchase_orders.h"
#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::b2b {

struct PoMetaChange {
    std::int64_t po_id = 0;
    std::int64_t supplier_id = 0;  // below 1 keeps the current supplier
    std::string expected_date;     // blank or YYYY-MM-DD
    std::string ap_due_date;       // blank or YYYY-MM-DD
    std::string note;
};

// The supplier may change only on a draft with neither goods receipt nor AP
// payment; choosing the current supplier again re-reads its display name.
// Dates must be blank or real calendar days. Refused for a missing or
// cancelled order.
Status update_purchase_order_meta(const db::SharedDatabase& shared, const Actor& actor, const PoMetaChange& change);

// Replaces every line of a draft or ordered order that has received or
// rejected nothing, re-checking the deposit gate of lines bought for a sales
// order, and recomputes the total with VAT, which may not fall below what
// was paid to the supplier. Returns the order as read back.
Result<PurchaseOrderBundle> update_purchase_order_lines(const db::SharedDatabase& shared, const Actor& actor,
                                                        std::int64_t po_id,
                                                        const std::vector<NewPurchaseOrderLine>& lines);

// Close short: every line cut to what arrived (received, plus rejected up to
// the old quantity), valued from the goods receipts, the total recomputed
// with VAT; status "closed", or "cancelled" when nothing was received.
// Cancel: only with nothing received and nothing paid; lines and total stay.
// Both append the reason to the note with their tag.
Status close_short_or_cancel_purchase_order(const db::SharedDatabase& shared, const Actor& actor,
                                            std::int64_t po_id, bool close_short, std::string_view reason);

// A stock order (no sales-order line) created directly as "ordered".
Result<PurchaseOrderBundle> create_standalone_purchase_order(const db::SharedDatabase& shared, const Actor& actor,
                                                             const NewPurchaseOrder& order);

}  // namespace zarem::b2b

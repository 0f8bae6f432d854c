#pragma once
// Goods receipts against a purchase order: what arrived per order line
// (accepted into stock, refused, at what actual cost), with an optional
// landed cost for the whole delivery and a batch code. A receipt raises the
// stock at a moving weighted-average cost (landed cost included), writes one
// po_receipt movement per received catalog line, reserves what arrived for
// the sales-order lines waiting for it, stores a snapshot of its lines,
// re-values the order and moves it to its next status, all in one
// transaction.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/actor.h"
#include "db/b2b_ops/purchase_orders.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::b2b {

inline constexpr const char* kReceiveGoodsNotAllowedMessage =
    "Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền nhập kho theo Đơn mua hàng (PO).";

struct GoodsReceiptLineInput {
    std::int64_t po_item_id = 0;  // a line of the order being received
    double received_qty = 0.0;    // accepted into stock
    double rejected_qty = 0.0;    // refused at the door
    std::int64_t unit_cost = 0;   // actual cost before VAT; below 1: the order line's cost
};

struct GoodsReceiptRequest {
    std::int64_t po_id = 0;
    std::vector<GoodsReceiptLineInput> lines;  // in the order entered
    std::string note;
    // Who received; also the movements' actor. Blank: the acting user's e-mail.
    std::string received_by;
    // A key of the request: movement event ids become "<key>:<position>", so a
    // retried request is recognised by the synchronisation.
    std::optional<std::string> event_key;
};

struct GoodsReceiptOutcome {
    PurchaseOrderBundle purchase_order;  // as read back after the receipt
    double total_received_qty = 0.0;
    double total_rejected_qty = 0.0;
    double reserved_qty = 0.0;    // of the received quantity, reserved for waiting sales lines
    double unreserved_qty = 0.0;  // stayed free stock (lines outside the catalog included)
};

// Records one receipt. Admin, Manager and Purchasing only. Every refusal and
// every failure leaves the database unchanged. `landed_cost` below 1 counts
// as none.
Result<GoodsReceiptOutcome> receive_purchase_order_goods(const db::SharedDatabase& shared,
                                                         const Actor& actor,
                                                         const GoodsReceiptRequest& request,
                                                         std::int64_t landed_cost,
                                                         std::string_view batch_code);

// Every receipt grouped by purchase order, newest receipt first within each
// order; one query over all receipts.
Result<std::map<std::int64_t, std::vector<GoodsReceipt>>> load_goods_receipts_by_po(
    const db::SharedDatabase& shared);

// The receipt code "GRN-<po_code>-NN": NN is one above the largest number
// already used after that base (at least two digits), so a gap left by a
// deleted receipt never gives out a code that exists.
std::string next_goods_receipt_code(std::string_view po_code,
                                    std::span<const std::string> existing_codes);

// Largest-remainder split of `amount` over positive `weights`, computed
// exactly; the shares always sum to the whole amount (when some weight is
// positive), even when the amount exceeds the sum of the weights.
std::vector<std::int64_t> split_landed_cost(std::span<const std::int64_t> weights,
                                            std::int64_t amount);

}  // namespace zarem::b2b

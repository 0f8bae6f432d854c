#pragma once
// Purchase orders: the creation of an order with its lines inside the
// caller's transaction (with the finance gate on lines bought for a sales
// order), the order readers, the supplier's invoice number and AP due date,
// and what is still expected from suppliers per catalog item.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/actor.h"
#include "db/connection.h"
#include "db/sqlite.h"
#include "models/business_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::b2b {

// Refusal texts of the role checks.
inline constexpr const char* kManagePurchaseOrderNotAllowedMessage =
    "Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền tạo Đơn mua hàng (PO).";
inline constexpr const char* kVendorInvoiceNotAllowedMessage =
    "Chỉ Admin, Quản lý hoặc Kế toán mới có quyền cập nhật hóa đơn nhà cung cấp.";

// One purchase order with its supplier (none when the order has no supplier
// or the row is gone) and its lines in id order.
struct PurchaseOrderBundle {
    PurchaseOrder order;
    std::optional<Supplier> supplier;
    std::vector<PurchaseOrderItem> items;
};
// The name the sales-order links use for the same record.
using PurchaseOrderWithItems = PurchaseOrderBundle;

struct NewPurchaseOrderLine {
    std::optional<std::int64_t> sales_order_item_id;  // the backorder line served, none for stock
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    std::optional<std::int32_t> vat_percent;  // none: the supplier's default
    double ordered_qty = 0.0;                 // above 1e-9 and finite
    std::int64_t unit_cost = 0;               // before VAT; below 1 counts as 0
};

struct NewPurchaseOrder {
    std::int64_t supplier_id = 0;
    std::string expected_date;
    std::string ap_due_date;  // blank or YYYY-MM-DD
    std::string note;
    std::string created_by_id;
    std::vector<NewPurchaseOrderLine> lines;
};

// Creates the order inside the caller's lock and transaction (it neither
// begins nor commits; on an error the caller rolls back) and reads it back.
// The status is "draft" only for exactly "draft", else "ordered". Refusals,
// in this order: the role (Admin, Manager, Purchasing), no lines, an
// unreadable AP due date, an unknown supplier, then per line a quantity not
// above zero, a sales-order line that is gone or whose order has neither the
// deposit (within the bank-fee tolerance) nor a credit override, and a line
// left without a name once completed from the catalog.
Result<PurchaseOrderBundle> create_purchase_order(db::Connection& conn, const Actor& actor,
                                                  const NewPurchaseOrder& order,
                                                  std::string_view status);

// One order with its supplier and lines on a connection the caller holds;
// none when the order does not exist.
Result<std::optional<PurchaseOrderBundle>> load_purchase_order_with_supplier(db::Connection& conn,
                                                                             std::int64_t po_id);

// Every order (headers only), newest first.
Result<std::vector<PurchaseOrder>> list_purchase_orders(const db::SharedDatabase& shared);

// Every order with its supplier and lines, newest first, in three queries
// whatever the number of orders.
Result<std::vector<PurchaseOrderBundle>> list_purchase_orders_with_items(
    const db::SharedDatabase& shared);

// The orders that have at least one line bought for a line of the sales
// order, newest first, each with its supplier and all its lines; on a
// connection the caller holds. Three queries.
Result<std::vector<PurchaseOrderBundle>> load_purchase_orders_for_sales_order(db::Connection& conn,
                                                                              std::int64_t so_id);

// The orders of one supplier, newest first, each with its supplier and
// lines; on a connection the caller holds. Three queries.
Result<std::vector<PurchaseOrderBundle>> load_purchase_orders_for_supplier(db::Connection& conn,
                                                                           std::int64_t supplier_id);

// Stores the supplier's invoice number and the AP due date (trimmed; blank
// clears) at any status. Admin, Manager and Accountant only; an unreadable
// due date or an unknown order is refused and nothing is written.
Status update_po_vendor_invoice(const db::SharedDatabase& shared, const Actor& actor,
                                std::int64_t po_id, std::string_view vendor_invoice_no,
                                std::string_view ap_due_date);

// Per catalog item, what is still to come on orders that are ordered or
// partly received: ordered less received less rejected, over-received lines
// counting 0. Items with nothing to come are absent.
Result<std::unordered_map<std::int64_t, double>> load_incoming_qty_by_item(
    const db::SharedDatabase& shared);

}  // namespace zarem::b2b

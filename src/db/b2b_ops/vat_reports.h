#pragma once
// VAT figures of a period and the receipts of one purchase order. Output
// VAT comes from what was delivered (net of returns); input VAT from the
// goods-receipt snapshots, and for an order without any receipt record from
// the received quantities of its lines; the VAT inside vendor credits of the
// period is taken off the input side. Everything here only reads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/sqlite.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::b2b {

struct ProfitVatReport {
    std::int64_t output_vat = 0;     // VAT on the net value delivered in the range
    std::int64_t input_vat_net = 0;  // input VAT less the VAT in vendor credits, never below 0
    bool operator==(const ProfitVatReport&) const = default;
};

// Receipts of one order that arrived as one delivery.
struct GoodsReceiptBatch {
    std::string batch_key;   // the receipts' batch code, or the receipt code without one
    std::string receipt_date;  // of the newest receipt of the group that has one
    std::int64_t landed_cost_total = 0;  // negative landed costs count 0; saturates
    std::vector<GoodsReceipt> receipts;  // oldest first
};

// A report bound: trimmed and cut to its first ten characters (a shorter
// text whole), so "2026-03-31 23:59" reads as the day 2026-03-31.
std::string report_date_bound(std::string_view text);

// Whether the day that `date_text` starts with lies within [from, to]; an
// empty bound is open; a blank date lies within no closed range.
bool date_prefix_in_range(std::string_view from, std::string_view to, std::string_view date_text);

// The VAT contained in a VAT-inclusive amount at `rate_percent` (at most
// 100), rounded half up; 0 for a rate not above 0 or an amount not above 0.
std::int64_t vat_contained_in_gross(std::int64_t gross, std::int64_t rate_percent);

Result<ProfitVatReport> build_profit_vat_report(const db::SharedDatabase& shared,
                                                std::string_view from, std::string_view to);

// Input VAT of the receipts dated within [from, to] (bounds already cut),
// on a connection the caller holds under the lock. With `only_invoiced` only
// receipts whose order carries a supplier invoice number count, and orders
// without receipt records are left out.
Result<std::int64_t> compute_purchase_input_vat(db::Connection& conn, std::string_view from,
                                                std::string_view to, bool only_invoiced);

// Input VAT of the invoiced receipts of the range.
Result<std::int64_t> load_purchase_input_vat_in_range(const db::SharedDatabase& shared,
                                                      std::string_view from, std::string_view to);

// The order's receipts, newest first.
Result<std::vector<GoodsReceipt>> list_goods_receipts(const db::SharedDatabase& shared,
                                                      std::int64_t po_id);

// The order's receipts grouped by batch, groups in the order their first
// receipt was made.
Result<std::vector<GoodsReceiptBatch>> group_goods_receipts_by_batch(const db::SharedDatabase& shared,
                                                                     std::int64_t po_id);

}  // namespace zarem::b2b

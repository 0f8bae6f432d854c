#pragma once
// Supplier payables, computed on demand: the purchase orders, the goods
// received against them (VAT included), the payments and the vendor credits
// of RMA tickets, and how old the unpaid receipts are. Every supplier and
// every document counts, whatever the role. Seven queries whatever the
// number of suppliers and orders (two more, the database's own sums, when a
// payment's amounts are not whole numbers).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::b2b {

// The words every screen gives a supplier's credit_balance.
inline constexpr const char* kSupplierCreditLabel = "Dư có NCC";

// What the ledger leaves open on one order once the supplier's payments and
// vendor credits are set against his receipts.
struct PoLedgerOpen {
    std::int64_t po_id = 0;
    std::int64_t open = 0;
    bool operator==(const PoLedgerOpen&) const = default;
};

// One supplier's figures, whole đồng.
struct SupplierApSummary {
    std::string name;
    std::string company_name;
    std::string payment_terms;  // free text
    std::string bank_bin;
    std::string bank_account_no;
    std::string bank_account_holder;
    std::int64_t supplier_id = 0;
    std::int64_t po_count = 0;       // orders not cancelled
    std::int64_t open_po_count = 0;  // draft, ordered or partially received
    std::int64_t total_po_value = 0;
    std::int64_t total_received_value = 0;  // VAT included
    std::int64_t total_paid_ap = 0;
    std::int64_t total_vendor_credits = 0;
    std::int64_t outstanding_ap = 0;
    // What the supplier holds of ours beyond what he is owed: vendor credits
    // and payments (an overpayment kept as an advance) above the goods
    // received. Never both this and outstanding_ap above 0.
    std::int64_t credit_balance = 0;
    std::int64_t overdue_ap = 0;  // past the AP due date, at most outstanding_ap
    std::int64_t bucket_0_30 = 0;
    std::int64_t bucket_31_60 = 0;
    std::int64_t bucket_over_60 = 0;
    // The orders with something left open, by order id; their sum is
    // outstanding_ap.
    std::vector<PoLedgerOpen> open_by_po;
    bool operator==(const SupplierApSummary&) const = default;
};

// What the ledger leaves open on one order of the supplier: 0 for an order
// settled, covered by his credit or not his.
std::int64_t ledger_open_on_po(const SupplierApSummary& s, std::int64_t po_id);

// One summary per supplier, newest supplier first. Holds the lock for the
// whole run.
Result<std::vector<SupplierApSummary>> compute_supplier_ap_summaries(const db::SharedDatabase& shared);

}  // namespace zarem::b2b

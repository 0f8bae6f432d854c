#pragma once
// One supplier's payables ledger as stored: its purchase orders with their
// lines and the AP vouchers recorded for it, voided ones included. The
// figures over them (what is owed, what is overdue) are the summary's and
// the ledger rows'; this is only the read.
#include <cstdint>
#include <vector>

#include "db/b2b_ops/purchase_orders.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::b2b {

struct SupplierApLedger {
    std::vector<PurchaseOrderBundle> purchase_orders;  // newest id first
    std::vector<PaymentRecord> payments;               // direction 'ap', newest id first
};

// Both lists in one read transaction, so the orders and the vouchers are of
// the same moment; any error is the result, nothing partial is returned.
Result<SupplierApLedger> load_supplier_ap_ledger(const db::SharedDatabase& shared, std::int64_t supplier_id);

}  // namespace zarem::b2b

/*
 * Loads a supplier's purchase orders and AP vouchers under one database lock and one deferred
 * transaction. The first failing step returns its error at once, so the ledger is handed back only
 * after both lists have loaded.
 */
#include "db/b2b_ops/supplier_ap_ledger.h"

#include <string>

#include "db/business_records.h"
#include "db/sqlite.h"

namespace zarem::b2b {
namespace {

const std::string& supplier_payments_sql() {
    // Uses the shared payment column list, to stay in step with collect_payment_record_rows.
    static const std::string s = "SELECT " + std::string(db::kPaymentRecordColumns) +
                                 " FROM payment_records WHERE direction = 'ap' AND partner_id = ?1 ORDER BY id DESC";
    return s;
}

}  // namespace

Result<SupplierApLedger> load_supplier_ap_ledger(const db::SharedDatabase& shared, std::int64_t supplier_id) {
    auto db = ZTRY(db::lock_database(shared));
    // Dropped without a commit: a read only.
    auto tx = ZTRY(db::Transaction::deferred(db.connection()));
    SupplierApLedger out;
    out.purchase_orders = ZTRY(load_purchase_orders_for_supplier(tx.connection(), supplier_id));
    auto st = ZTRY(tx.connection().prepare(supplier_payments_sql()));
    ZTRY(st.bind(1, supplier_id));
    out.payments = ZTRY(db::collect_payment_record_rows(st));
    return out;
}

}  // namespace zarem::b2b

/*
 * Gives the payment push its local reads and one guarded write. Each function takes the connection
 * lock for itself and gives it up on return, so the three share no state beyond the database. A
 * voucher may therefore change between listing it and filling its event id, which is why the fill
 * tests the row again and answers what the row holds.
 */
#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/payment_push_rows.h"

#include "db/business_records.h"

namespace zarem::db {

namespace {

constexpr std::string_view kVouchersSql =
    "SELECT id, cloud_id, direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, payment_date, "
    "method, bank_ref, note, confirmed_by, event_id, created_at, updated_at, status, void_reason, voided_by, "
    "voided_at, expense_category FROM payment_records ORDER BY id ASC";
// The blank test is part of the UPDATE itself, so an id already on the row is never overwritten,
// and a NULL or all-space id counts as blank.
constexpr std::string_view kFillEventSql =
    "UPDATE payment_records SET event_id = ?1 WHERE id = ?2 AND TRIM(COALESCE(event_id, '')) = ''";
constexpr std::string_view kEventSql = "SELECT COALESCE(event_id, '') FROM payment_records WHERE id = ?1";

std::string_view cloud_id_sql(LinkedTable table) {
    switch (table) {
        case LinkedTable::SalesOrders: return "SELECT cloud_id FROM sales_orders WHERE id = ?1 AND cloud_id >= 1";
        case LinkedTable::PurchaseOrders:
            return "SELECT cloud_id FROM purchase_orders WHERE id = ?1 AND cloud_id >= 1";
        case LinkedTable::Customers: return "SELECT cloud_id FROM customers WHERE id = ?1 AND cloud_id >= 1";
        case LinkedTable::Suppliers: return "SELECT cloud_id FROM suppliers WHERE id = ?1 AND cloud_id >= 1";
    }
    // Only a value outside the four enumerators gets here.
    return {};
}

}  // namespace

Result<std::vector<PaymentRecord>> list_payment_records_for_push(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database_for_sync(shared));
    auto st = ZTRY(db->prepare(kVouchersSql));
    std::vector<PaymentRecord> out;
    while (auto row = ZTRY(next_sync_payment_record_row(st))) out.push_back(std::move(*row));
    return out;
}

Result<std::string> fill_blank_payment_event_id(const SharedDatabase& shared, std::int64_t payment_id,
                                                std::string_view event_id) {
    auto db = ZTRY(lock_database_for_sync(shared));
    ZTRY(db->execute(kFillEventSql, event_id, payment_id));
    // Read back under the same lock as the update: if the update matched nothing because the row
    // had an id, this returns that earlier id.
    const auto held = ZTRY(db->query_text(kEventSql, payment_id));
    return held.value_or(std::string(event_id));
}

Result<std::optional<std::int64_t>> stored_cloud_id(const SharedDatabase& shared, LinkedTable table,
                                                    std::int64_t local_id) {
    // Ids below 1 are answered as "none" without waiting for the lock.
    if (local_id < 1) return std::optional<std::int64_t>{};
    auto db = ZTRY(lock_database_for_sync(shared));
    return db->query_i64(cloud_id_sql(table), local_id);
}

}  // namespace zarem::db

/*
 * Stamps cloud ids, synced flags and cloud edit times onto local rows, with UPDATEs keyed by local
 * id. The functions that store one cloud id on one row share a helper, which checks both ids,
 * takes the sync lock and runs the statement it is handed. The two functions for child rows list a
 * parent's children and update them one by one inside an immediate transaction. The number of rows
 * changed is not looked at, so success does not tell a caller that a row was found.
 */
#include "db/change_marks.h"
#include "db/record_cloud_ids.h"

#include <cstddef>
#include <string_view>

namespace zarem::db {

namespace {
// The cloud id is stored in either case; only the flag depends on the status. A NULL status counts
// as posted and gets synced = 1, while 'Voided' in any letter case keeps the flag it had.
constexpr std::string_view kSetPaymentCloudIdSql =
    "UPDATE payment_records SET cloud_id = ?1, synced = CASE WHEN LOWER(COALESCE(status, 'posted')) = 'voided' "
    "THEN synced ELSE 1 END WHERE id = ?2";
constexpr std::string_view kMarkPaymentSyncedSql = "UPDATE payment_records SET synced = 1 WHERE id = ?1";
// The ascending order is part of the contract: set_rma_item_cloud_ids pairs the first id with the
// first cloud id, and so on.
constexpr std::string_view kRmaLineIdsSql = "SELECT id FROM rma_ticket_items WHERE rma_id = ?1 ORDER BY id ASC";
constexpr std::string_view kSetRmaLineCloudIdSql = "UPDATE rma_ticket_items SET cloud_id = ?1 WHERE id = ?2";
constexpr std::string_view kRmaLinePlaceholderSql =
    "UPDATE rma_ticket_items SET cloud_id = COALESCE(cloud_id, -id) WHERE id = ?1";
constexpr std::string_view kAllocationIdsSql =
    "SELECT id, ref_type, ref_id FROM payment_allocations WHERE payment_id = ?1 ORDER BY id ASC";
// An allocation of no amount is never sent (the cloud takes only
// allocations above 0), so it keeps no mark of having been sent.
constexpr std::string_view kAllocationPlaceholderSql =
    "UPDATE payment_allocations SET cloud_id = COALESCE(cloud_id, -id) WHERE id = ?1 AND allocated_amount > 0";
// ?1 the cloud id, ?2 the local id.
Status set_cloud_id(const SharedDatabase& shared, std::string_view sql, std::int64_t local_id,
                    std::int64_t cloud_id) {
    if (local_id < 1 || cloud_id < 1) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    // Bound in placeholder order, the reverse of this function's parameters. Both are plain
    // integers, so a swap would compile and hit the wrong row.
    ZTRY(db->execute(sql, cloud_id, local_id));
    return {};
}

// Collects the whole list first, so the SELECT is finished before the caller updates the same
// table. An owner without children gives an empty list.
Result<std::vector<std::int64_t>> ids_of(Connection& conn, std::string_view sql, std::int64_t owner_id) {
    auto st = ZTRY(conn.prepare(sql));
    ZTRY(st.bind(1, owner_id));
    std::vector<std::int64_t> ids;
    while (ZTRY(st.step())) ids.push_back(ZTRY(st.get_i64(0)));
    return ids;
}
}  // namespace

// Comparing and writing in one UPDATE leaves no gap for an edit to slip into. If the push sent T1
// and the row was edited to T2 meanwhile, `updated_at = ?3` matches nothing and T2 stays.
Status take_cloud_edit_time(const SharedDatabase& shared, PatchedDocument kind, std::int64_t local_id,
                            std::string_view sent_updated_at, std::string_view cloud_updated_at) {
    std::string_view sql;
    switch (kind) {
        case PatchedDocument::SalesOrder:
            sql = "UPDATE sales_orders SET updated_at = ?1 WHERE id = ?2 AND updated_at = ?3";
            break;
        case PatchedDocument::PurchaseOrder:
            sql = "UPDATE purchase_orders SET updated_at = ?1 WHERE id = ?2 AND updated_at = ?3";
            break;
        case PatchedDocument::DeliveryNote:
            sql = "UPDATE delivery_notes SET updated_at = ?1 WHERE id = ?2 AND updated_at = ?3";
            break;
        case PatchedDocument::RmaTicket:
            sql = "UPDATE rma_tickets SET updated_at = ?1 WHERE id = ?2 AND updated_at = ?3";
            break;
    }
    // The statement is still empty here when `kind` holds a value outside the four cases.
    if (sql.empty() || local_id < 1 || cloud_updated_at.empty()) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    ZTRY(db->execute(sql, cloud_updated_at, local_id, sent_updated_at));
    return {};
}

Status set_customer_cloud_id(const SharedDatabase& shared, std::int64_t id, std::int64_t cloud_id) {
    return set_cloud_id(shared, "UPDATE customers SET cloud_id = ?1 WHERE id = ?2", id, cloud_id);
}
Status set_supplier_cloud_id(const SharedDatabase& shared, std::int64_t id, std::int64_t cloud_id) {
    return set_cloud_id(shared, "UPDATE suppliers SET cloud_id = ?1 WHERE id = ?2", id, cloud_id);
}
Status set_sourcing_request_cloud_id(const SharedDatabase& shared, std::int64_t id, std::int64_t cloud_id) {
    return set_cloud_id(shared, "UPDATE sourcing_requests SET cloud_id = ?1 WHERE id = ?2", id, cloud_id);
}
Status set_sales_order_cloud_id(const SharedDatabase& shared, std::int64_t id, std::int64_t cloud_id) {
    return set_cloud_id(shared, "UPDATE sales_orders SET cloud_id = ?1 WHERE id = ?2", id, cloud_id);
}
Status set_purchase_order_cloud_id(const SharedDatabase& shared, std::int64_t id, std::int64_t cloud_id) {
    return set_cloud_id(shared, "UPDATE purchase_orders SET cloud_id = ?1 WHERE id = ?2", id, cloud_id);
}
Status set_goods_receipt_cloud_id(const SharedDatabase& shared, std::int64_t id, std::int64_t cloud_id) {
    return set_cloud_id(shared, "UPDATE goods_receipts SET cloud_id = ?1 WHERE id = ?2", id, cloud_id);
}
Status set_delivery_note_cloud_id(const SharedDatabase& shared, std::int64_t id, std::int64_t cloud_id) {
    return set_cloud_id(shared, "UPDATE delivery_notes SET cloud_id = ?1 WHERE id = ?2", id, cloud_id);
}
Status set_rma_ticket_cloud_id(const SharedDatabase& shared, std::int64_t id, std::int64_t cloud_id) {
    return set_cloud_id(shared, "UPDATE rma_tickets SET cloud_id = ?1 WHERE id = ?2", id, cloud_id);
}
Status set_payment_record_cloud_id(const SharedDatabase& shared, std::int64_t payment_id, std::int64_t cloud_id) {
    return set_cloud_id(shared, kSetPaymentCloudIdSql, payment_id, cloud_id);
}

// Looks at no status, so a voided payment is marked here too, unlike in
// set_payment_record_cloud_id.
Status mark_payment_record_synced(const SharedDatabase& shared, std::int64_t payment_id) {
    if (payment_id < 1) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    ZTRY(db->execute(kMarkPaymentSyncedSql, payment_id));
    return {};
}

Status set_rma_item_cloud_ids(const SharedDatabase& shared, std::int64_t rma_id,
                              const std::vector<std::int64_t>& cloud_ids) {
    if (rma_id < 1) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    // Immediate takes SQLite's write lock before the lines are read, so another connection cannot
    // add or remove one and shift the positions.
    auto tx = ZTRY(Transaction::immediate(*db));
    const std::vector<std::int64_t> lines = ZTRY(ids_of(*db, kRmaLineIdsSql, rma_id));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < cloud_ids.size() && cloud_ids[i] > 0)
            ZTRY(db->execute(kSetRmaLineCloudIdSql, cloud_ids[i], lines[i]));
        else
            ZTRY(db->execute(kRmaLinePlaceholderSql, lines[i]));
    }
    ZTRY(tx.commit());
    return {};
}

Status mark_payment_allocations_pushed(const SharedDatabase& shared, std::int64_t payment_id) {
    if (payment_id < 1) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    const std::vector<std::int64_t> allocations = ZTRY(ids_of(*db, kAllocationIdsSql, payment_id));
    for (const std::int64_t id : allocations) ZTRY(db->execute(kAllocationPlaceholderSql, id));
    ZTRY(tx.commit());
    return {};
}

}  // namespace zarem::db

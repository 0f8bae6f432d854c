#include "db/b2b_ops/local_wipe.h"

#include "db/change_marks.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace zarem::db {
namespace {

namespace fs = std::filesystem;

// One statement per table, each changing only the rows that still hold
// something to blank.
constexpr std::string_view kScrubStatements[] = {
    "UPDATE catalog_items SET cost_price = 0, latest_sourcing_cost = 0, "
    "preferred_supplier_id = NULL, cost_updated_at = '' "
    "WHERE cost_price <> 0 OR latest_sourcing_cost <> 0 OR preferred_supplier_id IS NOT NULL "
    "OR cost_updated_at <> ''",
    "UPDATE quote_items SET cost_price = 0 WHERE cost_price <> 0",
    "UPDATE sourcing_requests SET cost_price = 0, supplier_id = NULL, supplier_name = '', "
    "vendor_quote_ref = '', vendor_quotes_json = '[]' "
    "WHERE cost_price <> 0 OR supplier_id IS NOT NULL OR supplier_name <> '' "
    "OR vendor_quote_ref <> '' OR vendor_quotes_json <> '[]'",
    "UPDATE sales_order_items SET estimated_cost_price = 0 WHERE estimated_cost_price <> 0",
    "UPDATE delivery_note_items SET actual_unit_cost = 0 WHERE actual_unit_cost <> 0",
    "UPDATE purchase_order_items SET unit_cost = 0, line_total = 0 "
    "WHERE unit_cost <> 0 OR line_total <> 0",
    "UPDATE purchase_orders SET supplier_id = NULL, supplier_name = '', vendor_invoice_no = '', "
    "total_amount = 0, ap_paid_amount = 0, note = '' "
    "WHERE supplier_id IS NOT NULL OR supplier_name <> '' OR vendor_invoice_no <> '' "
    "OR total_amount <> 0 OR ap_paid_amount <> 0 OR note <> ''",
    "UPDATE goods_receipts SET supplier_name = '', lines_json = '[]', total_received_value = 0, "
    "landed_cost = 0, note = '' "
    "WHERE supplier_name <> '' OR lines_json <> '[]' OR total_received_value <> 0 "
    "OR landed_cost <> 0 OR note <> ''",
    "UPDATE rma_tickets SET supplier_id = NULL, supplier_name = '', vendor_supplier_id = NULL, "
    "vendor_sent_date = '', vendor_tracking_note = '', vendor_ap_credit_amount = 0, "
    "closure_outcome = CASE WHEN LOWER(TRIM(closure_outcome)) = 'vendor_ap_credit' THEN '' "
    "ELSE closure_outcome END "
    "WHERE supplier_id IS NOT NULL OR supplier_name <> '' OR vendor_supplier_id IS NOT NULL "
    "OR vendor_sent_date <> '' OR vendor_tracking_note <> '' OR vendor_ap_credit_amount <> 0 "
    "OR LOWER(TRIM(closure_outcome)) = 'vendor_ap_credit'",
    "UPDATE inventory_movements SET unit_cost = 0 WHERE unit_cost <> 0",
};

// Children before parents, so no foreign-key action is needed; the
// full-text triggers empty the customer and supplier indexes.
constexpr std::string_view kWipeStatements[] = {
    "DELETE FROM payment_allocations",
    "DELETE FROM payment_records",
    "DELETE FROM rma_ticket_items",
    "DELETE FROM rma_tickets",
    "DELETE FROM delivery_note_items",
    "DELETE FROM delivery_notes",
    "DELETE FROM goods_receipts",
    "DELETE FROM purchase_order_items",
    "DELETE FROM purchase_orders",
    "DELETE FROM sourcing_requests",
    "DELETE FROM sales_order_items",
    "DELETE FROM sales_orders",
    "DELETE FROM quote_items",
    "DELETE FROM quotes",
    "DELETE FROM inventory_movements",
    "DELETE FROM suppliers",
    "DELETE FROM customers",
    // Items keep their rows and stock; one without a cloud id gets a
    // placeholder so that none counts as new to the cloud, and the blank
    // edit time makes each older than the cloud's copy: the next user's
    // pull replaces them and nothing of the last user's (scrubbed costs
    // above all) goes up as an edit of the next.
    "UPDATE catalog_items SET cloud_id = COALESCE(cloud_id, -id), updated_at = ''",
    "DELETE FROM deleted_records",
    // Nothing of the last user's waits to go up as an edit of the next.
    "DELETE FROM row_changes",
};

constexpr std::string_view kDeleteMetaKeySql = "DELETE FROM app_meta WHERE key = ?1";

Status run_scrub(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database_for_sync(shared));  // no edit of a user: nothing to send
    auto tx = ZTRY(Transaction::immediate(*db));
    for (std::string_view sql : kScrubStatements) ZTRY(db->execute(sql));
    return tx.commit();
}

}  // namespace

bool is_online_database_attached(const PathHandle& path) {
    auto current = current_database_path(path);
    if (!current || current->empty()) return false;
    auto online = database_path_for_mode(StorageMode::Online);
    if (!online) return false;
    if (current->lexically_normal() == online->lexically_normal()) return true;
    std::error_code ec;
    return fs::equivalent(*current, *online, ec) && !ec;
}

Status scrub_local_cost_and_vendor_data(const SharedDatabase& shared, UserRole role) {
    if (role != UserRole::Sales) return fail(kScrubRoleRefusedMessage);
    if (!is_online_database_attached(shared.path)) return fail(kScrubOfflineRefusedMessage);
    return run_scrub(shared);
}

Status wipe_local_business_data(const SharedDatabase& shared) {
    if (!is_online_database_attached(shared.path)) return fail(kWipeOfflineRefusedMessage);
    ZTRY(run_scrub(shared));

    auto db = ZTRY(lock_database_for_sync(shared));  // no edit of a user: nothing to send
    {
        auto tx = ZTRY(Transaction::immediate(*db));
        for (std::string_view sql : kWipeStatements) ZTRY(db->execute(sql));
        for (const std::string_view key : kWipedAppMetaKeys) ZTRY(db->execute(kDeleteMetaKeySql, key));
        ZTRY(tx.commit());
    }
    // Shrinks the log of the emptied file; the wipe stands whatever this says.
    (void)db->exec("PRAGMA wal_checkpoint(TRUNCATE);");
    return {};
}

}  // namespace zarem::db

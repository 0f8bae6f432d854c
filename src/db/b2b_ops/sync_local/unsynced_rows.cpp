/*
 * Reports how many local rows the cloud has not taken, tells whether tables hold cloud-linked
 * rows, and strips out rows a restricted role may not hold. Fixed lists of SQL drive most of it:
 * the count and the description both read one merged tally, the two per-table checks share one
 * list of probes, and each purge runs its own list from top to bottom. The only state shared
 * between calls is the database itself. Each purge runs in a single immediate transaction, where
 * the order of the statements matters because later ones judge by what earlier ones left.
 */
#include "db/b2b_ops/sync_local/unsynced_rows.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/change_marks.h"
#include "utils/text.h"

namespace zarem::db {
namespace {

// Both views point at string literals, so entries need no owner. The SQL must yield one integer.
struct UnsyncedCount {
    std::string_view kind;  // what the user calls these rows
    std::string_view sql;
};

// The order here is the order in which kinds reach the user. A payment lacking its cloud id and
// also marked unsynced counts once, because the OR tests the row as a whole. Stock movements and
// deletions are judged by their synced flag alone.
constexpr UnsyncedCount kUnsyncedCountSql[] = {
    {"khách hàng", "SELECT COUNT(*) FROM customers WHERE cloud_id IS NULL"},
    {"vật tư", "SELECT COUNT(*) FROM catalog_items WHERE cloud_id IS NULL"},
    {"báo giá", "SELECT COUNT(*) FROM quotes WHERE cloud_id IS NULL"},
    {"nhà cung cấp", "SELECT COUNT(*) FROM suppliers WHERE cloud_id IS NULL"},
    {"yêu cầu tìm nguồn", "SELECT COUNT(*) FROM sourcing_requests WHERE cloud_id IS NULL"},
    {"đơn bán", "SELECT COUNT(*) FROM sales_orders WHERE cloud_id IS NULL"},
    {"đơn mua", "SELECT COUNT(*) FROM purchase_orders WHERE cloud_id IS NULL"},
    {"phiếu nhập kho", "SELECT COUNT(*) FROM goods_receipts WHERE cloud_id IS NULL"},
    {"phiếu giao hàng", "SELECT COUNT(*) FROM delivery_notes WHERE cloud_id IS NULL"},
    {"phiếu thu chi", "SELECT COUNT(*) FROM payment_records WHERE cloud_id IS NULL OR synced = 0"},
    // One of no amount never goes up: nothing of it is waiting.
    {"phân bổ thanh toán", "SELECT COUNT(*) FROM payment_allocations WHERE cloud_id IS NULL AND allocated_amount > 0"},
    {"phiếu RMA", "SELECT COUNT(*) FROM rma_tickets WHERE cloud_id IS NULL"},
    {"dòng RMA", "SELECT COUNT(*) FROM rma_ticket_items WHERE cloud_id IS NULL"},
    {"biến động kho", "SELECT COUNT(*) FROM inventory_movements WHERE synced = 0"},
    {"lệnh xóa", "SELECT COUNT(*) FROM deleted_records WHERE synced = 0"},
};

// What the user calls the rows of a table whose edits wait.
std::string_view kind_of_table(std::string_view table) {
    // The wording must match kUnsyncedCountSql byte for byte, since the tally merges by comparing
    // these texts; a differing spelling would list the same kind twice. Company settings have no
    // entry there, so their edits form a kind of their own after the others.
    static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
        {"customers", "khách hàng"},           {"suppliers", "nhà cung cấp"},
        {"catalog_items", "vật tư"},           {"company_settings", "thông tin công ty"},
        {"quotes", "báo giá"},                 {"sourcing_requests", "yêu cầu tìm nguồn"},
        {"sales_orders", "đơn bán"},           {"purchase_orders", "đơn mua"},
        {"delivery_notes", "phiếu giao hàng"}, {"rma_tickets", "phiếu RMA"},
    };
    for (const auto& [t, kind] : kKinds)
        if (t == table) return kind;
    // A table without a wording shows under its raw name rather than dropping out of the total.
    // The view returned then points into the caller's text and must be copied before that text
    // goes away.
    return table;
}

// Per kind, in the order above (the rows never sent and those edited since
// the cloud took them together).
Result<std::vector<std::pair<std::string, std::uint64_t>>> unsynced_by_kind(Connection& db) {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    // Merges by kind with a linear search, which keeps first-seen order. With 3 customers never
    // sent and 2 edited ones reported for the customers table, the first call appends 3 and the
    // second raises that same entry to 5.
    const auto add = [&](std::string_view kind, std::int64_t n) {
        // Keeps kinds with nothing waiting out of the description, and keeps a negative number
        // from turning into a huge unsigned one.
        if (n <= 0) return;
        for (auto& [k, total] : out)
            if (k == kind) {
                total += static_cast<std::uint64_t>(n);
                return;
            }
        out.emplace_back(std::string(kind), static_cast<std::uint64_t>(n));
    };
    // The never-sent counts go first, so they fix the order; the edits then join an existing kind
    // or are appended at the end.
    for (const UnsyncedCount& c : kUnsyncedCountSql) add(c.kind, ZTRY(db.query_i64(c.sql)).value_or(0));
    for (const auto& [table, n] : ZTRY(count_unacknowledged_changes(db))) add(kind_of_table(table), n);
    return out;
}

// One probe, reachable by enum value or by table name. The SQL yields 1 or 0, and EXISTS stops at
// the first matching row, so the size of the table hardly matters.
struct LinkedTableQuery {
    CloudLinkedTable table;
    std::string_view name;
    std::string_view sql;
};
// A table outside this list answers false in both lookups without a query. Stock movements count
// as linked through synced = 1 instead of a cloud id.
constexpr LinkedTableQuery kLinkedTableQueries[] = {
    {CloudLinkedTable::Customers, "customers", "SELECT EXISTS(SELECT 1 FROM customers WHERE cloud_id IS NOT NULL)"},
    {CloudLinkedTable::CatalogItems, "catalog_items",
     "SELECT EXISTS(SELECT 1 FROM catalog_items WHERE cloud_id IS NOT NULL)"},
    {CloudLinkedTable::SourcingRequests, "sourcing_requests",
     "SELECT EXISTS(SELECT 1 FROM sourcing_requests WHERE cloud_id IS NOT NULL)"},
    {CloudLinkedTable::GoodsReceipts, "goods_receipts",
     "SELECT EXISTS(SELECT 1 FROM goods_receipts WHERE cloud_id IS NOT NULL)"},
    {CloudLinkedTable::PaymentRecords, "payment_records",
     "SELECT EXISTS(SELECT 1 FROM payment_records WHERE cloud_id IS NOT NULL)"},
    {CloudLinkedTable::RmaTickets, "rma_tickets", "SELECT EXISTS(SELECT 1 FROM rma_tickets WHERE cloud_id IS NOT NULL)"},
    {CloudLinkedTable::InventoryMovements, "inventory_movements",
     "SELECT EXISTS(SELECT 1 FROM inventory_movements WHERE synced = 1)"},
};

// ?1 is the trimmed user id. "Belongs to U": LOWER(TRIM(x)) = LOWER(TRIM(?1))
// (SQLite lowers ASCII letters only); "blank": TRIM(x) = ''. Requests,
// tickets and orders are judged while the quotations and orders they point
// at are still there; the payments see the orders that remain.
constexpr std::string_view kSalesScopePurgeSql[] = {
    "DELETE FROM sourcing_requests WHERE "
    "(TRIM(requested_by_id) <> '' AND LOWER(TRIM(requested_by_id)) <> LOWER(TRIM(?1)) "
    "  AND (quote_id IS NULL OR quote_id NOT IN (SELECT id FROM quotes WHERE TRIM(created_by_id) = '' "
    "       OR LOWER(TRIM(created_by_id)) = LOWER(TRIM(?1))))) "
    "OR (TRIM(requested_by_id) = '' AND quote_id IS NOT NULL "
    "  AND quote_id IN (SELECT id FROM quotes WHERE TRIM(created_by_id) <> '' "
    "       AND LOWER(TRIM(created_by_id)) <> LOWER(TRIM(?1))))",

    "DELETE FROM rma_tickets WHERE ticket_type = 'rtv' "
    "OR (so_id IS NOT NULL AND so_id NOT IN (SELECT so.id FROM sales_orders so "
    "      LEFT JOIN quotes q ON q.id = so.quote_id WHERE TRIM(so.created_by_id) = '' "
    "      OR LOWER(TRIM(so.created_by_id)) = LOWER(TRIM(?1)) "
    "      OR (so.quote_id IS NOT NULL AND LOWER(TRIM(COALESCE(q.created_by_id, ''))) = LOWER(TRIM(?1))))) "
    "OR (so_id IS NULL AND TRIM(created_by_id) <> '' AND LOWER(TRIM(created_by_id)) <> LOWER(TRIM(?1)))",

    "DELETE FROM sales_orders WHERE TRIM(created_by_id) <> '' AND LOWER(TRIM(created_by_id)) <> LOWER(TRIM(?1)) "
    "AND (quote_id IS NULL OR quote_id NOT IN (SELECT id FROM quotes WHERE TRIM(created_by_id) = '' "
    "     OR LOWER(TRIM(created_by_id)) = LOWER(TRIM(?1))))",

    "DELETE FROM quotes WHERE TRIM(created_by_id) <> '' AND LOWER(TRIM(created_by_id)) <> LOWER(TRIM(?1))",

    "DELETE FROM payment_allocations WHERE ref_type <> 'so' OR ref_id NOT IN (SELECT id FROM sales_orders)",

    "DELETE FROM payment_records WHERE direction NOT IN ('ar', 'ar_refund') OR NOT ("
    "(ref_type = 'so' AND ref_id > 0 AND ref_id IN (SELECT id FROM sales_orders)) "
    "OR EXISTS (SELECT 1 FROM payment_allocations pa WHERE pa.payment_id = payment_records.id "
    "AND pa.ref_type = 'so' AND pa.ref_id IN (SELECT id FROM sales_orders)))",
};

// Rows that point at others go first: receipts and order lines before orders, and suppliers last,
// once tickets, catalog items and requests no longer name them. Return-to-vendor tickets are
// deleted before the update, so it only clears vendor fields on the tickets that stay. Its CASE
// blanks the outcome 'vendor_ap_credit' and leaves any other outcome as it was.
constexpr std::string_view kPurchasingPurgeSql[] = {
    "DELETE FROM goods_receipts",
    "DELETE FROM purchase_order_items",
    "DELETE FROM purchase_orders",
    "DELETE FROM payment_allocations WHERE ref_type = 'po'",
    "DELETE FROM payment_records WHERE direction IN ('ap', 'expense')",
    "DELETE FROM rma_tickets WHERE ticket_type = 'rtv'",
    "UPDATE rma_tickets SET supplier_id = NULL, supplier_name = '', vendor_supplier_id = NULL, "
    "vendor_sent_date = '', vendor_tracking_note = '', vendor_ap_credit_amount = 0, "
    "closure_outcome = CASE WHEN closure_outcome = 'vendor_ap_credit' THEN '' ELSE closure_outcome END "
    "WHERE supplier_id IS NOT NULL OR supplier_name <> '' OR vendor_supplier_id IS NOT NULL "
    "OR vendor_sent_date <> '' OR vendor_tracking_note <> '' OR vendor_ap_credit_amount <> 0 "
    "OR closure_outcome = 'vendor_ap_credit'",
    "UPDATE catalog_items SET preferred_supplier_id = NULL WHERE preferred_supplier_id IS NOT NULL",
    "UPDATE sourcing_requests SET supplier_id = NULL, supplier_name = '', cost_price = 0, vendor_quote_ref = '', "
    "vendor_quotes_json = '[]'",
    "DELETE FROM suppliers",
};

}  // namespace

Result<std::uint64_t> count_unsynced_rows(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database(shared));
    std::uint64_t total = 0;
    for (const auto& [kind, n] : ZTRY(unsynced_by_kind(*db))) total += n;
    return total;
}

// Joins the tally into one line: 5 customers and 2 quotes give "5 khách hàng, 2 báo giá". The text
// is empty when nothing waits.
Result<std::string> describe_unsynced_rows(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database(shared));
    std::string out;
    for (const auto& [kind, n] : ZTRY(unsynced_by_kind(*db))) {
        if (!out.empty()) out += ", ";
        out += std::to_string(n) + " " + kind;
    }
    return out;
}

// Takes no lock of its own and removes the keys one by one. The first failure ends the loop with
// its error, when keys earlier in the list may already be gone.
Status clear_cloud_pull_cursor(const SharedDatabase& shared) {
    for (const std::string_view key : kCloudPullCursorKeys) ZTRY(delete_app_meta_value(shared, key));
    return {};
}

Result<bool> table_has_cloud_linked_rows(const SharedDatabase& shared, CloudLinkedTable table) {
    for (const LinkedTableQuery& q : kLinkedTableQueries) {
        if (q.table != table) continue;
        // Locked only once an entry matches, so an unlisted table never waits for the database.
        auto db = ZTRY(lock_database_for_sync(shared));
        return ZTRY(db->query_i64(q.sql)).value_or(0) != 0;
    }
    return false;
}

// Asks everything in one statement, so all the tables are seen in the same state. It also covers
// quotes, suppliers, sales and purchase orders and delivery notes, which the per-table list does
// not, but leaves out stock movements.
Result<bool> any_table_has_cloud_linked_rows(const SharedDatabase& shared) {
    static constexpr std::string_view kSql =
        "SELECT EXISTS (SELECT 1 FROM customers WHERE cloud_id IS NOT NULL) "
        "OR EXISTS (SELECT 1 FROM catalog_items WHERE cloud_id IS NOT NULL) "
        "OR EXISTS (SELECT 1 FROM quotes WHERE cloud_id IS NOT NULL) "
        "OR EXISTS (SELECT 1 FROM suppliers WHERE cloud_id IS NOT NULL) "
        "OR EXISTS (SELECT 1 FROM sourcing_requests WHERE cloud_id IS NOT NULL) "
        "OR EXISTS (SELECT 1 FROM sales_orders WHERE cloud_id IS NOT NULL) "
        "OR EXISTS (SELECT 1 FROM purchase_orders WHERE cloud_id IS NOT NULL) "
        "OR EXISTS (SELECT 1 FROM goods_receipts WHERE cloud_id IS NOT NULL) "
        "OR EXISTS (SELECT 1 FROM delivery_notes WHERE cloud_id IS NOT NULL) "
        "OR EXISTS (SELECT 1 FROM payment_records WHERE cloud_id IS NOT NULL) "
        "OR EXISTS (SELECT 1 FROM rma_tickets WHERE cloud_id IS NOT NULL)";
    auto db = ZTRY(lock_database_for_sync(shared));
    return ZTRY(db->query_i64(kSql)).value_or(0) != 0;
}

// The name must match exactly, case included: "customers" finds its probe, "Customers" answers
// false.
Result<bool> table_has_cloud_linked_rows(const SharedDatabase& shared, std::string_view table_name) {
    for (const LinkedTableQuery& q : kLinkedTableQueries)
        if (q.name == table_name) return table_has_cloud_linked_rows(shared, q.table);
    return false;
}

// Keeps an order when its creator is blank or the user, or when its quote's creator is. For user
// "u1", an order made by "u2" on a quote by "U1 " stays, as both sides are trimmed and lowered.
// Sync state is not looked at, so rows the cloud never took are deleted as well; count them
// beforehand if that matters.
Status purge_rows_outside_sales_scope(const SharedDatabase& shared, std::string_view user_id) {
    const std::string uid = trim_text(user_id);
    // With a blank id every row that names a creator would count as someone else's and be deleted,
    // so nothing is done.
    if (uid.empty()) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    SyncWriteScope own(*db);  // what this role may not hold leaves no edit to send
    for (const std::string_view sql : kSalesScopePurgeSql) {
        // The two payment statements hold no ?1, and SQLite answers a bind to a missing parameter
        // with a range error, which would abort the purge. Where ?1 appears several times, one
        // bind fills them all.
        auto st = ZTRY(db->prepare(sql));
        // Statements without ?1 have no parameter to bind.
        if (sqlite3_bind_parameter_count(st.raw()) > 0) ZTRY(st.bind(1, uid));
        ZTRY(st.run());
    }
    // Reached only when every statement has succeeded.
    ZTRY(tx.commit());
    return {};
}

// Needs no user id: purchasing data goes whoever made it, sent or not. Customer-side payments
// stay, though any share allocated to a purchase order is removed.
Status purge_purchasing_and_ap_rows(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    SyncWriteScope own(*db);  // what this role may not hold leaves no edit to send
    for (const std::string_view sql : kPurchasingPurgeSql) ZTRY(db->execute(sql));
    ZTRY(tx.commit());
    return {};
}

}  // namespace zarem::db

/*
 * Reads whole tables into memory for the push steps and answers small yes/no questions about what
 * is still unsent. The quotation snapshot runs three queries under one lock and joins them in
 * memory, so headers, customers and lines belong to the same state of the database. The yes/no
 * functions differ only in their SQL and share one helper. The single write marks reservation
 * movements by an order code.
 */
#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"

#include <map>
#include <utility>

#include "db/customers.h"
#include "db/quotes.h"
#include "db/sql_text.h"
#include "utils/text.h"

namespace zarem::db {
namespace {

constexpr std::string_view kFromCustomersAscending = " FROM customers ORDER BY id ASC";
constexpr std::string_view kFromCustomers = " FROM customers";
constexpr std::string_view kCustomersAscendingSql =
    joined_sql<sql::kSelect, kCustomerColumns, kFromCustomersAscending>;
constexpr std::string_view kAllCustomersSql = joined_sql<sql::kSelect, kCustomerColumns, kFromCustomers>;
constexpr std::string_view kQuotesAscendingOrder = " ORDER BY q.id ASC";
constexpr std::string_view kQuotesAscendingSql = joined_sql<kQuoteHeaderSelect, kQuotesAscendingOrder>;
// Sorting by quotation first and then by stored position lets the lines be appended to their
// quotation as they come; the id settles equal positions.
constexpr std::string_view kFromAllQuoteItems = " FROM quote_items ORDER BY quote_id ASC, sort_order ASC, id ASC";
constexpr std::string_view kAllQuoteItemsSql = joined_sql<sql::kSelect, kQuoteItemColumns, kFromAllQuoteItems>;

constexpr std::string_view kLocalSoCodesSql =
    "SELECT LOWER(TRIM(so_code)) FROM sales_orders WHERE TRIM(so_code) <> ''";
constexpr std::string_view kRmaHasUnsyncedSql =
    "SELECT EXISTS(SELECT 1 FROM rma_ticket_items WHERE rma_id = ?1 AND cloud_id IS NULL)";
constexpr std::string_view kQuoteHasLiveOrdersSql =
    "SELECT EXISTS (SELECT 1 FROM sales_orders WHERE quote_id = ?1 AND status <> 'cancelled')";
// An allocation whose amount is zero or less does not count as waiting, even when its cloud id is
// NULL.
constexpr std::string_view kPaymentHasUnsyncedSql =
    "SELECT EXISTS(SELECT 1 FROM payment_allocations WHERE payment_id = ?1 AND cloud_id IS NULL "
    "AND allocated_amount > 0)";
// The test on synced = 0 keeps rows marked earlier out of the returned count, so a second call
// with the same code adds nothing.
constexpr std::string_view kMarkReservationsSyncedSql =
    "UPDATE inventory_movements SET synced = 1 WHERE synced = 0 AND reference_code = ?1 "
    "AND movement_type IN ('quote_reserve', 'quote_release')";

// Expects SQL with one parameter, the id, and one integer column. An id below 1 gives false before
// the lock is taken; otherwise a non-zero value means true.
Result<bool> exists_for(const SharedDatabase& shared, std::string_view sql, std::int64_t id) {
    if (id < 1) return false;
    auto db = ZTRY(lock_database_for_sync(shared));
    const auto v = ZTRY(db->query_i64(sql, id));
    return v.value_or(0) != 0;
}

}  // namespace

Result<std::vector<Customer>> load_customers_for_cloud_push(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database_for_sync(shared));
    auto st = ZTRY(db->prepare(kCustomersAscendingSql));
    return collect_customer_rows(st);
}

Result<std::vector<QuoteBundle>> load_quote_push_snapshot(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database_for_sync(shared));
    // Customers are indexed by local id once, so no query per quotation is needed below.
    std::map<std::int64_t, Customer> customers;
    {
        auto st = ZTRY(db->prepare(kAllCustomersSql));
        for (Customer& c : ZTRY(collect_customer_rows(st))) {
            // The key is copied out before the row is moved from; the same is done for the
            // quotation id of each line below.
            const std::int64_t id = c.id;
            customers.emplace(id, std::move(c));
        }
    }
    std::vector<Quote> headers;
    {
        auto st = ZTRY(db->prepare(kQuotesAscendingSql));
        headers = ZTRY(collect_quote_rows(st));
    }
    std::map<std::int64_t, std::vector<QuoteItem>> lines;
    {
        auto st = ZTRY(db->prepare(kAllQuoteItemsSql));
        for (QuoteItem& item : ZTRY(collect_quote_item_rows(st))) {
            const std::int64_t quote_id = item.quote_id;
            lines[quote_id].push_back(std::move(item));
        }
    }
    std::vector<QuoteBundle> out;
    out.reserve(headers.size());
    // Headers come in ascending id, and the output keeps that order. A quotation without lines
    // gets an empty list.
    for (Quote& q : headers) {
        QuoteBundle b;
        if (q.customer_id) {
            // The customer is copied because several quotations may share one. The lines below can
            // be moved, as each quotation id occurs once among the headers.
            if (auto it = customers.find(*q.customer_id); it != customers.end()) b.customer = it->second;
        }
        if (auto it = lines.find(q.id); it != lines.end()) b.items = std::move(it->second);
        // The header is moved last, since its customer id and its own id are still needed for the
        // two lookups above.
        b.quote = std::move(q);
        out.push_back(std::move(b));
    }
    return out;
}

Result<std::set<std::string>> load_local_so_codes(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database_for_sync(shared));
    auto st = ZTRY(db->prepare(kLocalSoCodesSql));
    std::set<std::string> codes;
    while (ZTRY(st.step())) codes.insert(ZTRY(st.get_text(0)));
    return codes;
}

Result<bool> rma_has_unsynced_items(const SharedDatabase& shared, std::int64_t rma_id) {
    return exists_for(shared, kRmaHasUnsyncedSql, rma_id);
}

Result<bool> payment_has_unsynced_allocations(const SharedDatabase& shared, std::int64_t payment_id) {
    return exists_for(shared, kPaymentHasUnsyncedSql, payment_id);
}

Result<bool> quote_has_live_orders(const SharedDatabase& shared, std::int64_t quote_id) {
    return exists_for(shared, kQuoteHasLiveOrdersSql, quote_id);
}

Result<int> mark_quote_reservation_movements_synced(const SharedDatabase& shared, std::string_view so_code) {
    const std::string code = trim_text(so_code);
    // A blank code would otherwise match movements whose reference is the empty string.
    if (code.empty()) return 0;
    auto db = ZTRY(lock_database_for_sync(shared));
    return db->execute(kMarkReservationsSyncedSql, code);
}

}  // namespace zarem::db

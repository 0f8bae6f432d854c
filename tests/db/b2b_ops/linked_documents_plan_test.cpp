// The sales-order detail's reload stays fast on big books only while each of
// its statements is served by an index: a full scan of any table shows here.
#include <sqlite3.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/b2b_ops/price_history.h"
#include "db/b2b_ops/sales_orders.h"
#include "support/test_support.h"

namespace zarem::b2b {
namespace {

// Collects statement texts in the order they start. The test hands its address to the trace hook
// as the context pointer, so it has to outlive the tracing.
struct StatementLog {
    std::vector<std::string> sql;
};

// For an SQLITE_TRACE_STMT event, p is the prepared statement about to run. Its expanded text
// carries the bound values in place of the parameters, so the text can be prepared again later
// with nothing to bind.
int on_statement(unsigned type, void* ctx, void* p, void*) {
    if (type != SQLITE_TRACE_STMT) return 0;
    if (char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p))) {
        static_cast<StatementLog*>(ctx)->sql.emplace_back(text);
        sqlite3_free(text);
    }
    return 0;
}

TEST(LinkedDocumentsPlan, EveryStatementOfTheDetailReloadUsesAnIndex) {
    test::TempDataDir dir;
    db::SharedDatabase shared = test::open_test_database(dir);
    StatementLog log;
    {
        auto db = db::lock_database(shared);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(
            "INSERT INTO sales_orders (id, so_code) VALUES (1, 'SO-1'), (2, 'SO-2');"
            "INSERT INTO sales_order_items (id, so_id, item_name, ordered_qty) VALUES (1, 1, 'A', 1), (2, 2, 'B', 1);"
            "INSERT INTO delivery_notes (id, dn_code, so_id, status) VALUES (1, 'DN-1', 1, 'delivered');"
            "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty) VALUES (1, 1, 'A', 1);"
            "INSERT INTO purchase_orders (id, po_code) VALUES (1, 'PO-1');"
            "INSERT INTO purchase_order_items (po_id, sales_order_item_id, item_name) VALUES (1, 1, 'A');"
            "INSERT INTO rma_tickets (rma_code, ticket_type, so_id) VALUES ('R-1', 'warranty', 1);"
            "INSERT INTO payment_records (id, direction, ref_type, ref_id, amount) VALUES (1, 'ar', 'so', 1, 5),"
            "  (2, 'ar', 'so', 2, 7);"
            "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES (2, 'so', 1, 3);"));
        // Hooked in after the inserts, so the log holds what the two loaders run and not the
        // fixture's own statements.
        sqlite3_trace_v2((*db)->raw(), SQLITE_TRACE_STMT, on_statement, &log);
    }
    auto order = load_sales_order_with_customer_locked(shared, 1);
    ASSERT_TRUE(order && *order);
    auto docs = load_sales_order_linked_documents(shared, 1);
    ASSERT_TRUE(docs) << docs.error().message;
    // Payment 1 names order 1 directly. Payment 2 names order 2 but allocates 3 of its 7 to order
    // 1, so it is found only through payment_allocations.
    EXPECT_EQ(docs->payments.size(), 2u) << "posted to the order and allocated to it";
    EXPECT_EQ(docs->delivery_notes.size(), 1u);
    EXPECT_EQ(docs->purchase_orders.size(), 1u);
    EXPECT_EQ(docs->rma_tickets.size(), 1u);

    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    // The hook must be off before the loop: each EXPLAIN would otherwise be appended to log.sql
    // while the loop walks it, and a growing vector invalidates its iterators.
    sqlite3_trace_v2((*db)->raw(), 0, nullptr, nullptr);
    std::size_t selects = 0;
    for (const std::string& sql : log.sql) {
        if (sql.rfind("SELECT", 0) != 0) continue;
        ++selects;
        auto st = (*db)->prepare("EXPLAIN QUERY PLAN " + sql);
        ASSERT_TRUE(st) << sql;
        while (st->step().value_or(false)) {
            // Column 3 of EXPLAIN QUERY PLAN is the readable step, "SEARCH t USING INDEX ..." or
            // "SCAN t". A walk over a whole index also begins with SCAN and so fails too.
            const std::string detail = st->text_or(3);
            // Without statistics the planner assumes big tables, as on a company's real books;
            // the one subquery result it reads whole is the line sums of this one order.
            if (detail.rfind("SCAN agg", 0) == 0) continue;
            EXPECT_EQ(detail.rfind("SCAN ", 0), std::string::npos) << detail << "\n in " << sql;
        }
    }
    // The lower bound keeps the test from passing on an empty log, where the loop would check
    // nothing.
    EXPECT_GE(selects, 5u);
    EXPECT_LE(selects, 12u) << "a fixed number of statements, whatever the number of documents";
}

}  // namespace
}  // namespace zarem::b2b

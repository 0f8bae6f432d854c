// The load bodies of the quotations view against a real database file.
#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "db/b2b_ops/quote_builder_reads.h"
#include "support/test_support.h"
#include "ui/quote_builder/builder_ui/banners.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

// Each test works on a fresh database file in its own temporary directory, and calls the load
// functions directly on the test's thread, with no view and no background pool between them. The
// members are destroyed in reverse order, so the database handle goes before the directory object
// it was opened with.
class QuotesLoadsTest : public ::testing::Test {
protected:
    void SetUp() override { database = test::open_test_database(dir, "loads.db", StorageMode::Offline); }

    // Runs seed SQL straight on the connection. The lock is a local, so it is gone before the test
    // calls a load that takes the database itself. ASSERT_TRUE needs a function that returns void,
    // and it leaves just this helper: after a failed statement the test body still goes on, which
    // is why the message prints the SQL.
    void exec(std::string_view sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto done = (*db)->exec(sql);
        ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
    }

    // Two customers, three orders: 1 by u1, 2 by u2, 3 without creator but
    // converted from u1's quotation.
    void seed_orders() {
        // The creator of quotation 1 is stored as ' U1 ', with blanks and a capital, so a match
        // with the user id u1 has to trim and ignore case. Order 3 has an empty creator and
        // belongs to u1 through that quotation alone. For u1 this makes orders 1 and 3, worth
        // 1,000,000 + 3,000,000 = 4,000,000; order 2 stays with u2.
        exec(
            "INSERT INTO customers (id, name) VALUES (1, 'Khách A'), (2, 'Khách B');"
            "INSERT INTO quotes (id, quote_code, issue_date, created_by_id) VALUES "
            "(1, 'BG-1', '2025-03-01', ' U1 '), (2, 'BG-2', '2025-03-01', 'u2');"
            "INSERT INTO sales_orders (id, so_code, customer_id, created_by_id, quote_id, total_amount) VALUES "
            "(1, 'SO-1', 1, 'u1', NULL, 1000000), (2, 'SO-2', 2, 'u2', 2, 2000000),"
            "(3, 'SO-3', 1, '', 1, 3000000);"
            "INSERT INTO sales_order_items (id, so_id, item_name, ordered_qty, estimated_cost_price) VALUES "
            "(11, 1, 'A', 5, 700), (12, 1, 'B', 1, 700), (21, 2, 'C', 2, 700), (31, 3, 'D', 1, 700);");
    }

    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database;
};

// Purchase lines reach a sales order through sales_order_item_id: 11 and 12 belong to order 1, 21
// to order 2, 31 to order 3. PO-4 and PO-5 carry the earliest dates but are received and
// cancelled, so counting either would change order 1's date. PO-6 has 2 ordered less 1 received
// and 1 rejected, which leaves 0, so order 3 gets no entry and the map has two.
TEST_F(QuotesLoadsTest, PoArrivalsKeepTheEarliestDateAndCountOrdersWithoutOne) {
    seed_orders();
    exec(
        "INSERT INTO purchase_orders (id, po_code, status, expected_date) VALUES "
        "(1, 'PO-1', 'ordered', '2025-03-20'), (2, 'PO-2', 'draft', ' 2025-02-10 '),"
        "(3, 'PO-3', 'partially_received', ''), (4, 'PO-4', 'received', '2025-01-01'),"
        "(5, 'PO-5', 'cancelled', '2025-01-02'), (6, 'PO-6', 'ordered', '2025-01-03');"
        "INSERT INTO purchase_order_items (po_id, item_name, sales_order_item_id, ordered_qty, received_qty, rejected_qty) VALUES "
        "(1, 'A', 11, 5, 0, 0), (2, 'B', 12, 1, 0, 0), (3, 'C', 21, 2, 1, 0),"
        "(4, 'A', 11, 5, 0, 0), (5, 'A', 11, 5, 0, 0),"
        "(6, 'D', 31, 2, 1, 1);");  // nothing left to receive on PO-6
    auto load = load_sales_order_list(database, UserRole::Admin, "");
    ASSERT_TRUE(load) << load.error().full_text();
    const auto& arrivals = load->extras.po_arrivals;
    ASSERT_EQ(arrivals.size(), 2u);
    // The first member lists purchase order ids, here PO-1 and PO-2. Of 2025-03-20 and '
    // 2025-02-10 ' the earlier one wins, with its blanks trimmed; a draft counts as an arrival
    // too.
    EXPECT_EQ(arrivals.at(1), (PoArrival{{1, 2}, "2025-02-10"}));
    // PO-3 still has 2 - 1 = 1 unit to come but no expected date, so the order is listed with an
    // empty date instead of being left out.
    EXPECT_EQ(arrivals.at(2), (PoArrival{{3}, ""}));
    EXPECT_EQ(load->orders.size(), 3u);
}

// Order 1 adds R1 and R2, 100,000 + 50,000 = 150,000: a closed ticket still counts, while the
// cancelled, the warranty and the zero-amount ones do not. R6 has no order to be booked on. Order
// 2 keeps R7's 30,000 alone, since the ticket type is compared with its case and R8 is written in
// capitals.
TEST_F(QuotesLoadsTest, ReturnedCreditCountsOnlyLiveSalesReturnsWithACreditNote) {
    seed_orders();
    exec(
        "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, status, credit_note_amount) VALUES "
        "('R1', 'sales_return_good', 1, 'received', 100000),"
        "('R2', 'sales_return_defective', 1, 'closed', 50000),"
        "('R3', 'sales_return_good', 1, 'cancelled', 70000),"
        "('R4', 'warranty_repair', 1, 'received', 80000),"
        "('R5', 'sales_return_good', 1, 'received', 0),"
        "('R6', 'sales_return_good', NULL, 'received', 90000),"
        "('R7', 'sales_return_good', 2, 'received', 30000),"
        "('R8', 'SALES_RETURN_GOOD', 2, 'received', 40000);");
    auto all = load_sales_order_list(database, UserRole::Manager, "");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->extras.returned_credit,
              (ReturnedCreditMap{{1, 150'000}, {2, 30'000}}));

    // The credit follows the orders the user may see: order 2 is u2's, so its 30,000 is missing
    // here.
    auto own = load_sales_order_list(database, UserRole::Sales, "u1");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->extras.returned_credit, (ReturnedCreditMap{{1, 150'000}}));
    ASSERT_EQ(own->orders.size(), 2u);  // SO-3 comes through u1's quotation
}

// The credit map depends on the role apart from the order list: Purchasing reads all three orders
// and still gets no credit figures. The single-customer load must give the same answers as the
// map, so both are checked with the same seed.
TEST_F(QuotesLoadsTest, CreditMapByRole) {
    seed_orders();
    auto manager = load_sales_order_list(database, UserRole::Manager, "m1");
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->extras.credit_by_customer.size(), 2u);
    auto purchasing = load_sales_order_list(database, UserRole::Purchasing, "p1");
    ASSERT_TRUE(purchasing);
    EXPECT_TRUE(purchasing->extras.credit_by_customer.empty());
    EXPECT_EQ(purchasing->orders.size(), 3u);
    auto sales = load_sales_order_list(database, UserRole::Sales, "u1");
    ASSERT_TRUE(sales);
    ASSERT_TRUE(sales->extras.credit_by_customer.contains(1));
    EXPECT_EQ(sales->extras.credit_by_customer.at(1).total_so_value, 4'000'000);  // SO-1 and SO-3
    // Customer 2 stays in u1's map with a value of zero, because its one order belongs to u2; at()
    // would throw if the entry were missing. A Manager sees 2,000,000 for the same customer
    // further down.
    EXPECT_EQ(sales->extras.credit_by_customer.at(2).total_so_value, 0);

    // A Sales session without an id sees nothing at all.
    auto anonymous = load_sales_order_list(database, UserRole::Sales, "  ");
    ASSERT_TRUE(anonymous);
    EXPECT_TRUE(anonymous->orders.empty());
    EXPECT_TRUE(anonymous->extras.credit_by_customer.empty());
    EXPECT_TRUE(anonymous->extras.returned_credit.empty());
    // A blank Sales id and the Purchasing role both give an empty optional, not a summary filled
    // with zeros.
    EXPECT_EQ(load_customer_credit_for_quote(database, 1, UserRole::Sales, ""), std::nullopt);
    EXPECT_EQ(load_customer_credit_for_quote(database, 1, UserRole::Purchasing, "p1"), std::nullopt);
    auto own = load_customer_credit_for_quote(database, 1, UserRole::Sales, "u1");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->total_so_value, 4'000'000);
    auto exposure = load_customer_credit_for_quote(database, 2, UserRole::Manager, "");
    ASSERT_TRUE(exposure);
    EXPECT_EQ(exposure->total_so_value, 2'000'000);
}

// Request 1 is u1's own, stored as ' U1 '. Request 2 was asked by u9 but hangs on u1's quotation,
// so it counts as u1's as well. Request 3 is on u2's quotation and request 4 is u3's without a
// quotation, so neither may show up.
TEST_F(QuotesLoadsTest, SourcingListForSalesIsScopedAndRedacted) {
    exec(
        "INSERT INTO quotes (id, quote_code, issue_date, created_by_id) VALUES "
        "(1, 'BG-1', '2025-03-01', 'u1'), (2, 'BG-2', '2025-03-01', 'u2');"
        "INSERT INTO suppliers (id, name) VALUES (5, 'NCC');"
        "INSERT INTO sourcing_requests (id, quote_id, item_name, requested_by_id, supplier_id, "
        "supplier_name, cost_price, vendor_quote_ref, vendor_quotes_json, suggested_sell_price) VALUES "
        "(1, NULL, 'tự hỏi', ' U1 ', 5, 'NCC', 700, 'VQ-1', '[{\"supplier_name\":\"NCC\"}]', 900),"
        "(2, 1, 'của báo giá u1', 'u9', 5, 'NCC', 700, 'VQ-2', '[]', 900),"
        "(3, 2, 'của u2', 'u2', 5, 'NCC', 700, 'VQ-3', '[]', 900),"
        "(4, NULL, 'người khác', 'u3', 5, 'NCC', 700, '', '[]', 900);");
    // The redact flag is false here, yet the rows come back without supplier and cost: the Sales
    // role alone is enough to blank them.
    auto own = load_sourcing_request_list(database, UserRole::Sales, "u1", false);
    ASSERT_TRUE(own) << own.error().full_text();
    ASSERT_EQ(own->size(), 2u);
    EXPECT_EQ((*own)[0].id, 2);  // newest first
    EXPECT_EQ((*own)[1].id, 1);
    for (const auto& r : *own) {
        EXPECT_EQ(r.cost_price, 0);
        EXPECT_EQ(r.supplier_name, "");
        EXPECT_EQ(r.supplier_id, std::nullopt);
        EXPECT_EQ(r.vendor_quote_ref, "");
        EXPECT_EQ(r.vendor_quotes_json, "[]");
        EXPECT_EQ(r.suggested_sell_price, 900);  // the commercial layer stays
    }
    auto nobody = load_sourcing_request_list(database, UserRole::Sales, " ", false);
    ASSERT_TRUE(nobody);
    EXPECT_TRUE(nobody->empty());

    auto buyer = load_sourcing_request_list(database, UserRole::Purchasing, "p1", false);
    ASSERT_TRUE(buyer);
    ASSERT_EQ(buyer->size(), 4u);
    EXPECT_EQ(buyer->back().cost_price, 700);
    // For a role that may read costs the flag decides. The same rows hold 700 in the table, so a 0
    // can come from the redaction alone.
    auto redacted = load_sourcing_request_list(database, UserRole::Manager, "m1", true);
    ASSERT_TRUE(redacted);
    EXPECT_EQ(redacted->front().cost_price, 0);
}

// Stock less reserved: 10 - 3.5 = 6.5, 2 - 5 = -3 becomes 0, and a stock of -4 becomes 0 as well.
// Items with nothing available keep an entry of 0.0 instead of dropping out of the map. The
// numbers are exact in binary, so comparing doubles with == holds.
TEST_F(QuotesLoadsTest, BuilderStockIsStockLessReservedNeverBelowZero) {
    exec(
        "INSERT INTO catalog_items (id, name, stock_qty, reserved_qty) VALUES "
        "(1, 'A', 10, 3.5), (2, 'B', 2, 5), (3, 'C', 0, 0), (4, 'D', -4, 0);");
    EXPECT_EQ(load_builder_stock(database), (AvailableStockMap{{1, 6.5}, {2, 0.0}, {3, 0.0}, {4, 0.0}}));
}

// An unknown id and the id 0 both give an empty optional, so a caller can pass the 0 of an unsaved
// record without a check of its own.
TEST_F(QuotesLoadsTest, CustomerForANewQuotationIsReadById) {
    exec("INSERT INTO customers (id, name, company_name) VALUES (7, 'Anh B', 'Công ty B');");
    auto found = load_customer_for_new_quote(database, 7);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->company_name, "Công ty B");
    EXPECT_FALSE(load_customer_for_new_quote(database, 8));
    EXPECT_FALSE(load_customer_for_new_quote(database, 0));
}

// The load returns plain defaults and no error, so a failed code query has to show up as a usable
// code. The fallback drops the date part: BG-20250307-001 becomes BG-001.
TEST_F(QuotesLoadsTest, NewQuoteDefaultsFallBackToTheFirstCode) {
    auto defaults = load_new_quote_defaults(database);
    EXPECT_EQ(defaults.code, "BG-20250307-001");
    // With the quotations table gone the code query fails: prefix and "001".
    exec("PRAGMA foreign_keys = OFF; DROP TABLE quotes;");
    EXPECT_EQ(load_new_quote_defaults(database).code, "BG-001");
}

TEST_F(QuotesLoadsTest, OpenQuoteRefreshAndOpen) {
    exec(
        "INSERT INTO quotes (id, quote_code, issue_date, created_by_id, updated_at) VALUES "
        "(1, 'BG-1', '2025-03-01', 'u1', '2025-03-01T00:00:00Z');"
        "INSERT INTO quote_items (id, quote_id, item_name, quantity, sort_order) VALUES (5, 1, 'A', 3, 1);"
        "INSERT INTO sourcing_requests (id, quote_id, quote_item_id, item_name, cost_price) VALUES "
        "(1, 1, 5, 'A', 400), (2, 1, 5, 'A', 500);"
        "INSERT INTO sales_orders (id, so_code, status) VALUES (1, 'SO-1', 'confirmed'), (2, 'SO-2', 'cancelled');"
        "INSERT INTO sales_order_items (so_id, quote_item_id, item_name, ordered_qty) VALUES "
        "(1, 5, 'A', 2), (2, 5, 'A', 1);");
    auto refresh = load_open_quote_refresh(database, UserRole::Sales, 1, true, true);
    ASSERT_EQ(refresh.sourcing.size(), 2u);
    EXPECT_EQ(refresh.sourcing[0].id, 2);
    EXPECT_EQ(refresh.sourcing[0].cost_price, 0);
    EXPECT_EQ(refresh.ordered, (OrderedQtyMap{{5, 2.0}}));
    ASSERT_TRUE(refresh.bundle);
    EXPECT_EQ(refresh.bundle->items.size(), 1u);
    EXPECT_FALSE(load_open_quote_refresh(database, UserRole::Admin, 1, false, false).bundle);

    auto opened = load_quote_for_builder(database, UserRole::Manager, 1, false);
    // There are two layers to check: the outer result says whether the read worked, the inner
    // optional whether the quotation exists. Quotation 99 is therefore a success with an empty
    // optional, not an error.
    ASSERT_TRUE(opened && *opened);
    EXPECT_EQ((*opened)->bundle.quote.quote_code, "BG-1");
    EXPECT_EQ((*opened)->sourcing[0].cost_price, 500);
    auto missing = load_quote_for_builder(database, UserRole::Manager, 99, false);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

// A Sales user's line is stored without a cost; whoever opens it holding
// costs reads the catalog's, so the margin and the reasons the quotation
// waits for approval are the approval check's, not a 100 % margin.
TEST_F(QuotesLoadsTest, ACostHolderOpensASalesLineAtTheCatalogsCost) {
    exec(
        "INSERT INTO catalog_items (id, sku, name, cost_price, floor_price) VALUES "
        "(1, 'MK-01', 'Máy khoan', 6000000, 7000000), (2, 'VAN', 'Van', 0, 0);"
        "UPDATE catalog_items SET latest_sourcing_cost = 450000 WHERE id = 2;"
        "INSERT INTO quotes (id, quote_code, issue_date, status, created_by_id, updated_at) VALUES "
        "(1, 'BG-1', '2025-03-01', 'pending_approval', 'u1', '2025-03-01T00:00:00Z');"
        "INSERT INTO quote_items (id, quote_id, catalog_item_id, sku, item_name, quantity, unit_price, cost_price, "
        "floor_price, line_total, sort_order) VALUES "
        "(5, 1, 1, 'MK-01', 'Máy khoan', 4, 7500000, 0, 0, 30000000, 1), "
        "(6, 1, 2, 'VAN', 'Van', 1, 500000, 0, 0, 500000, 2), "
        "(7, 1, NULL, '', 'Công lắp', 1, 200000, 0, 0, 200000, 3), "
        "(8, 1, 1, 'MK-01', 'Máy khoan giá riêng', 1, 7500000, 5000000, 0, 7500000, 4);");
    struct Case {
        UserRole role;
        std::vector<std::int64_t> costs;
    };
    const Case cases[] = {
        {UserRole::Manager, {6000000, 450000, 0, 5000000}},
        {UserRole::Admin, {6000000, 450000, 0, 5000000}},
        {UserRole::Purchasing, {6000000, 450000, 0, 5000000}},
        {UserRole::Accountant, {6000000, 450000, 0, 5000000}},
        {UserRole::Sales, {0, 0, 0, 5000000}},
    };
    for (const Case& c : cases) {
        const bool redact = !quote_builder_permissions_for_role(c.role).can_view_internal_cost;
        auto opened = load_quote_for_builder(database, c.role, 1, redact);
        ASSERT_TRUE(opened && *opened) << user_role_code(c.role);
        auto refreshed = load_open_quote_refresh(database, c.role, 1, redact, true);
        ASSERT_TRUE(refreshed.bundle) << user_role_code(c.role);
        // Opening and refreshing are separate loads of the same lines. If just one of them filled
        // in the catalog cost, the margin of an open quotation would jump at its next refresh.
        for (const std::vector<QuoteItem>* lines : {&(*opened)->bundle.items, &refreshed.bundle->items}) {
            std::vector<std::int64_t> costs;
            for (const QuoteItem& l : *lines) costs.push_back(l.cost_price);
            EXPECT_EQ(costs, c.costs) << user_role_code(c.role);
        }
    }

    // The Manager's screen of the waiting quotation names the reason.
    auto manager = load_quote_for_builder(database, UserRole::Manager, 1, false);
    ASSERT_TRUE(manager && *manager);
    CompanySettings settings = default_company_settings();
    settings.min_margin_pct = 25;
    std::vector<QuoteItem> lines = (*manager)->bundle.items;
    // With the first line alone the margin is easy to follow: 4 x 7,500,000 = 30,000,000 sold
    // against 4 x 6,000,000 = 24,000,000 cost leaves 6,000,000, or 20 %, below the 25 % set above.
    // With the stored cost of 0 the margin would be 100 % and the banner would not appear.
    lines.resize(1);
    const QuoteTotals totals = compute_quote_totals(lines, false, 0);
    EXPECT_EQ(totals.cost_total, 24000000);
    ui::quote_builder::BannerInputs in;
    in.role = UserRole::Manager;
    // The inputs hold the addresses of the quotation and the settings, so both locals have to
    // outlive the call that builds the banners.
    in.quote = &(*manager)->bundle.quote;
    in.saved_status = QuoteStatus::PendingApproval;
    in.lines = lines;
    in.settings = &settings;
    in.today = "2025-03-07";
    std::vector<std::string> texts;
    for (const auto& b : ui::quote_builder::build_builder_banners(in))
        for (const std::string& item : b.items) texts.push_back(item);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "• Biên lợi nhuận gộp (20,00%) thấp hơn mức tối thiểu (25,00%)"),
              texts.end())
        << ::testing::PrintToString(texts);
}

// An order of someone else reads as not found, a success with an empty optional, so a Sales user
// is not told that it exists. Order 3 is u1's through the quotation it was converted from, and its
// stored cost of 700 comes back as 0.
TEST_F(QuotesLoadsTest, SalesOrderDetailForSalesIsOwnAndWithoutCosts) {
    seed_orders();
    auto other = load_sales_order_detail(database, 2, UserRole::Sales, "u1");
    ASSERT_TRUE(other);
    EXPECT_FALSE(*other);
    auto own = load_sales_order_detail(database, 3, UserRole::Sales, "u1");
    ASSERT_TRUE(own && *own);
    EXPECT_EQ((*own)->items.at(0).estimated_cost_price, 0);
    auto manager = load_sales_order_detail(database, 2, UserRole::Manager, "");
    ASSERT_TRUE(manager && *manager);
    EXPECT_EQ((*manager)->items.at(0).estimated_cost_price, 700);
    EXPECT_FALSE(*load_sales_order_detail(database, 2, UserRole::Sales, ""));
}

TEST_F(QuotesLoadsTest, ReservationExtensionAsksForASyncOnlyAfterASuccess) {
    seed_orders();
    exec("UPDATE sales_orders SET status = 'cancelled' WHERE id = 2;");
    // The counter may already hold requests from other tests in the same process, so the test
    // compares with its value now instead of with zero.
    const auto before = cloud::cloud_auto_sync_request_count();
    zarem::Actor accountant{UserRole::Accountant, "a1", "Kế toán", "a@x.vn"};
    auto refused = extend_reservation_job(database, accountant, 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, zarem::kExtendReservationNotAllowedMessage);
    zarem::Actor manager{UserRole::Manager, "m1", "Quản lý", "m@x.vn"};
    EXPECT_FALSE(extend_reservation_job(database, manager, 2));  // cancelled
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before);
    // Both refusals, by role and by the cancelled status, left the counter alone; the one success
    // moves it by exactly one.
    auto done = extend_reservation_job(database, manager, 1);
    ASSERT_TRUE(done) << done.error().full_text();
    EXPECT_EQ(done->so_code, "SO-1");
    EXPECT_FALSE(done->new_end.empty());
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before + 1);
}

// A Sales session without an id gets an empty list and no error. With an id the match ignores
// case: 'U1' finds the row stored for 'u1'.
TEST_F(QuotesLoadsTest, QuoteListForSalesWithoutIdIsEmpty) {
    exec("INSERT INTO quotes (quote_code, issue_date, created_by_id) VALUES ('BG-1', '2025-03-01', 'u1');");
    auto rows = load_quote_list_rows(database, UserRole::Sales, "");
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
    auto own = load_quote_list_rows(database, UserRole::Sales, "U1");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->size(), 1u);
}

}  // namespace
}  // namespace zarem::ui::quote_builder

/*
 * Checks which sales orders and delivery notes each role and user gets, and that the figures,
 * lines and customers in them are right. Many tests start from one set of four orders that differ
 * only in how they are owned, then compare a list with literal codes or with what the one-row
 * readers return. Lists come back newest first, so the order of the inserts decides the positions
 * the tests index. The list calls take the shared handle, while several one-row readers need a
 * connection from lock_database; no list call is made while a test holds that lock.
 */
#include "db/b2b_ops/sales_orders.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "b2b_fixture.h"
#include "db/business_records.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::StatementCounter;

// Keeps the list's sequence, so one comparison of codes checks both which orders came back and how
// they are sorted.
std::vector<std::string> codes_of(const std::vector<SalesOrderBundle>& list) {
    std::vector<std::string> out;
    for (const auto& b : list) out.push_back(b.order.so_code);
    return out;
}

class SalesOrderReaders : public B2bTest {
protected:
    // Stays 0 until a test inserts a customer; the history tests pass it on, so
    // add_ownership_orders has to run first.
    std::int64_t customer = 0;
    // Orders: 1 own by id (other case), 2 blank creator from the user's
    // quotation, 3 direct with blank creator, 4 another user's.
    void add_ownership_orders() {
        customer = add_customer("Công ty Minh Anh", 0, "Minh Anh JSC");
        std::int64_t own_quote = add_quote("BG-1", "U-7");
        std::int64_t other_quote = add_quote("BG-2", "u-8");
        // One row is reused for all four orders, so a field keeps its value until it is changed.
        // The order of the inserts matters too: SO-OWN goes in first and therefore comes last in
        // each list.
        OrderRow o;
        o.customer_id = customer;
        o.so_code = "SO-OWN";
        o.created_by_id = "u-7";
        std::int64_t own = add_order(o);
        // With the next line this gives the totals the tests expect: ordered 2 + 3 = 5, reserved 1
        // and delivered 0.5.
        add_line(own, LineRow{.ordered_qty = 2, .reserved_qty = 1, .delivered_qty = 0.5,
                              .estimated_cost_price = 700, .line_total = 2000});
        add_line(own, LineRow{.sku = "SKU-2", .ordered_qty = 3, .estimated_cost_price = 50});
        o.so_code = "SO-QUOTE";
        o.created_by_id = " ";
        // With a blank creator the quotation decides the owner. BG-1 was made by "U-7", so this
        // order belongs to u-7.
        o.quote_id = own_quote;
        add_line(add_order(o), LineRow{.estimated_cost_price = 900});
        o.so_code = "SO-DIRECT";
        o.created_by_id = "";
        // Without the reset SO-DIRECT would keep own_quote and count as u-7's order as well.
        o.quote_id.reset();
        add_order(o);
        o.so_code = "SO-OTHER";
        o.created_by_id = "u-8";
        o.quote_id = other_quote;
        add_order(o);
    }
};

TEST_F(SalesOrderReaders, SalesUserSeesOwnOrdersWithCostsHidden) {
    add_ownership_orders();
    // The padded upper-case id has to match both "u-7" on the order and "U-7" on the quotation, so
    // neither blanks nor case may count.
    auto list = list_sales_orders_scoped(shared, UserRole::Sales, "  U-7 ");
    ASSERT_TRUE(list) << list.error().message;
    // SO-DIRECT is absent: a blank creator with no quotation belongs to no seller.
    EXPECT_EQ(codes_of(*list), (std::vector<std::string>{"SO-QUOTE", "SO-OWN"}));
    for (const auto& b : *list)
        for (const auto& item : b.items) EXPECT_EQ(item.estimated_cost_price, 0) << b.order.so_code;
    // The last entry is SO-OWN, the first order inserted and the one with two lines.
    const auto& own = list->back();
    ASSERT_EQ(own.items.size(), 2u);
    ASSERT_TRUE(own.customer);
    EXPECT_EQ(own.customer->company_name, "Minh Anh JSC");
}

TEST_F(SalesOrderReaders, SalesUserWithoutIdSeesNothing) {
    add_ownership_orders();
    // SO-QUOTE and SO-DIRECT have blank creators. A blank user id must not be matched against them
    // as if equal, so the result is a successful empty list and not an error.
    for (const char* blank : {"", "   "}) {
        auto orders = list_sales_orders_scoped(shared, UserRole::Sales, blank);
        ASSERT_TRUE(orders);
        EXPECT_TRUE(orders->empty()) << "'" << blank << "'";
        auto notes = list_delivery_notes_scoped(shared, UserRole::Sales, blank);
        ASSERT_TRUE(notes);
        EXPECT_TRUE(notes->empty());
    }
}

TEST_F(SalesOrderReaders, OtherRolesSeeEveryOrderWithRealCostsAndTotals) {
    add_ownership_orders();
    for (UserRole role : {UserRole::Admin, UserRole::Manager, UserRole::Purchasing,
                          UserRole::Accountant}) {
        // The user id is one that owns orders, which shows that these roles ignore it: SO-OTHER
        // and SO-DIRECT come back as well.
        auto list = list_sales_orders_scoped(shared, role, "u-7");
        ASSERT_TRUE(list);
        EXPECT_EQ(codes_of(*list),
                  (std::vector<std::string>{"SO-OTHER", "SO-DIRECT", "SO-QUOTE", "SO-OWN"}));
        const auto& own = list->back();
        ASSERT_EQ(own.items.size(), 2u);
        // The line inserted first comes first, with its cost of 700 unmasked.
        EXPECT_EQ(own.items[0].estimated_cost_price, 700);
        EXPECT_DOUBLE_EQ(own.order.tot_ord, 5);
        EXPECT_DOUBLE_EQ(own.order.tot_res, 1);
        EXPECT_DOUBLE_EQ(own.order.tot_del, 0.5);
        // An order without lines: four zeros and no lines.
        const auto& direct = (*list)[1];
        EXPECT_TRUE(direct.items.empty());
        EXPECT_DOUBLE_EQ(direct.order.tot_ord, 0.0);
        EXPECT_DOUBLE_EQ(direct.order.tot_del, 0.0);
    }
}

TEST_F(SalesOrderReaders, ListReadsAFixedNumberOfStatements) {
    // Builds a fresh set of orders, each with two lines, and returns how many statements one list
    // call runs. Comparing 2 orders with 40 exposes a query made per order or per line.
    auto count_for = [&](int orders) {
        // Clears the orders of the previous call, or the size check below would see 42 instead of
        // 40.
        exec("DELETE FROM sales_orders");
        std::int64_t c = add_customer("K");
        for (int i = 0; i < orders; ++i) {
            OrderRow o;
            o.so_code = "SO-N" + std::to_string(i);
            o.customer_id = c;
            std::int64_t id = add_order(o);
            add_line(id, LineRow{});
            add_line(id, LineRow{});
        }
        // Created after the inserts so that they are not counted; the list call is the one read
        // between here and count().
        StatementCounter counter(shared);
        auto list = list_sales_orders_unscoped(shared);
        EXPECT_TRUE(list);
        EXPECT_EQ(list->size(), std::size_t(orders));
        return counter.count();
    };
    int few = count_for(2);
    int many = count_for(40);
    EXPECT_EQ(few, many);
    // A fixed count alone could still be large, so the number is capped as well.
    EXPECT_LE(many, 3);
    // No order: the customers and lines are not read at all.
    exec("DELETE FROM sales_orders");
    StatementCounter counter(shared);
    auto empty = list_sales_orders_scoped(shared, UserRole::Manager, "");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // The one statement is the read of the orders, which finds none and ends the work.
    EXPECT_EQ(counter.count(), 1);
}

// The lists add up each order's lines themselves; the figures must be the
// grouped statement's to the last bit, also where floating addition depends
// on the order of the terms, for every scope and for an order without lines.
TEST_F(SalesOrderReaders, ListSumsMatchTheOneOrderReaderToTheBit) {
    customer = add_customer("Công ty Minh Anh");
    OrderRow o;
    o.customer_id = customer;
    o.created_by_id = "u-7";
    o.so_code = "SO-FRACTIONS";
    const std::int64_t fractions = add_order(o);
    // The values sit in this sequence on purpose: 1e16 and -1e16 cancel, but what was added before
    // and between them is lost to rounding. Adding them in another sequence gives another sum.
    for (double q : {0.1, 0.2, 0.3, 1e16, 1.0, -1e16, 0.7})
        add_line(fractions, LineRow{.ordered_qty = q, .reserved_qty = q / 3, .delivered_qty = q * 0.7});
    // Runs while SO-FRACTIONS is the only order with lines, so the line of SO-ONE added below is
    // not changed.
    exec("UPDATE sales_order_items SET invoiced_qty = ordered_qty / 7");
    o.so_code = "SO-EMPTY";
    const std::int64_t empty = add_order(o);
    o.so_code = "SO-ONE";
    add_line(add_order(o), LineRow{.ordered_qty = 2.5, .reserved_qty = 1, .delivered_qty = 0.5});

    for (UserRole role : {UserRole::Admin, UserRole::Sales}) {
        SCOPED_TRACE(static_cast<int>(role));
        auto list = list_sales_orders_scoped(shared, role, "u-7");
        ASSERT_TRUE(list) << list.error().message;
        // All three orders were created by u-7, so the Sales pass covers the same orders as the
        // Admin pass.
        ASSERT_EQ(list->size(), 3u);
        auto db = db::lock_database(shared);
        ASSERT_TRUE(db);
        for (const SalesOrderBundle& b : *list) {
            SCOPED_TRACE(b.order.so_code);
            auto one = load_sales_order_with_customer(**db, b.order.id);
            // The outer result tells whether the read succeeded, the inner optional whether the
            // order exists; both are needed before the value is used.
            ASSERT_TRUE(one && *one);
            const SalesOrder& expected = (*one)->order;
            EXPECT_EQ(b.order.tot_ord, expected.tot_ord);
            EXPECT_EQ(b.order.tot_res, expected.tot_res);
            EXPECT_EQ(b.order.tot_del, expected.tot_del);
            EXPECT_EQ(b.order.tot_inv, expected.tot_inv);
            EXPECT_EQ(b.items.size(), (*one)->items.size());
        }
        // Looked up by id, so the check does not depend on where the order without lines stands in
        // the list.
        const auto e = std::find_if(list->begin(), list->end(), [&](const auto& b) { return b.order.id == empty; });
        ASSERT_NE(e, list->end());
        EXPECT_EQ(e->order.tot_ord, 0.0);
        EXPECT_TRUE(e->items.empty());
    }
    // The order of the terms matters for this one: 1e16 swallows the 1.0.
    auto list = list_sales_orders_unscoped(shared);
    ASSERT_TRUE(list);
    const auto f = std::find_if(list->begin(), list->end(), [&](const auto& b) { return b.order.id == fractions; });
    ASSERT_NE(f, list->end());
    // Plain left-to-right addition. The first three make about 0.6, which 1e16 absorbs, since
    // doubles there are 2 apart; 1.0 is absorbed too, -1e16 brings the sum back to 0, and 0.7
    // remains. The exact sum would be 2.3.
    double in_order = 0;
    for (double q : {0.1, 0.2, 0.3, 1e16, 1.0, -1e16, 0.7}) in_order += q;
    EXPECT_EQ(f->order.tot_ord, in_order);
}

TEST_F(SalesOrderReaders, LoadsOneOrderWithItsCustomerAndLines) {
    add_ownership_orders();
    std::int64_t id = query_int("SELECT id FROM sales_orders WHERE so_code = 'SO-OWN'");
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    auto loaded = load_sales_order_with_customer(**db, id);
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_TRUE(*loaded);
    EXPECT_EQ((*loaded)->order.so_code, "SO-OWN");
    EXPECT_EQ((*loaded)->items.size(), 2u);
    EXPECT_EQ((*loaded)->items[0].estimated_cost_price, 700);  // no masking here
    ASSERT_TRUE((*loaded)->customer);
    EXPECT_EQ((*loaded)->customer->id, customer);
    EXPECT_DOUBLE_EQ((*loaded)->order.tot_ord, 5);

    // An unknown id is not a failure: the result is a success that holds an empty optional.
    auto missing = load_sales_order_with_customer(**db, 424242);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

TEST_F(SalesOrderReaders, OrderWhoseCustomerRowIsGoneLoadsWithoutCustomer) {
    // Lets the insert go through with a customer_id that points to no row. Enforcement is switched
    // back on before the load, so the reader runs under the usual setting.
    exec("PRAGMA foreign_keys = OFF");
    OrderRow o;
    o.customer_id = 777;  // never existed
    std::int64_t id = add_order(o);
    exec("PRAGMA foreign_keys = ON");
    auto loaded = load_sales_order_with_customer_locked(shared, id);
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_TRUE(*loaded);
    // The order keeps the id it was stored with; a missing customer row must neither drop the
    // order nor turn the read into an error.
    EXPECT_EQ((*loaded)->order.customer_id, 777);
    EXPECT_FALSE((*loaded)->customer);
}

TEST_F(SalesOrderReaders, LockedLoadLeavesNoTransactionOpen) {
    add_ownership_orders();
    std::int64_t id = query_int("SELECT id FROM sales_orders WHERE so_code = 'SO-QUOTE'");
    auto loaded = load_sales_order_with_customer_locked(shared, id);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(*loaded);
    EXPECT_EQ((*loaded)->items.size(), 1u);
    // The path for a missing order returns early with nothing found, so it is run as well before
    // the transaction state is checked.
    auto missing = load_sales_order_with_customer_locked(shared, 999);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    // Checked on the same shared connection after both loads; a transaction left open by either
    // would show here.
    EXPECT_FALSE((*db)->in_transaction());
}

TEST_F(SalesOrderReaders, SingleOrderReadDoesNotSumEveryLine) {
    // The narrowed aggregate is what keeps one order's read independent of
    // the size of the line table.
    std::string sql = sales_order_select_with_item_filter("so_id = ?1");
    EXPECT_NE(sql, std::string(db::kSalesOrderSelect));
    EXPECT_NE(sql.find("FROM sales_order_items WHERE so_id = ?1 GROUP BY so_id"), std::string::npos);
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    // ?1 stands in both the inner filter and the outer WHERE, so one bound id serves both. EXPLAIN
    // QUERY PLAN returns the plan without running the select, so no value is bound here.
    auto st = (*db)->prepare("EXPLAIN QUERY PLAN " + sql + " WHERE so.id = ?1");
    ASSERT_TRUE(st) << st.error().message;
    // Collects the detail text of every plan row, which names the table and says whether it is
    // scanned or searched through an index.
    std::string plan;
    while (st->step().value_or(false)) plan += st->text_or(3) + "\n";
    // SCAN means a walk over the whole line table; the next check also demands that the index on
    // the order id is the one used.
    EXPECT_EQ(plan.find("SCAN sales_order_items"), std::string::npos) << plan;
    EXPECT_NE(plan.find("idx_so_items_so"), std::string::npos) << plan;
}

TEST_F(SalesOrderReaders, CustomerHistoryCarriesTheCustomerOnEveryOrder) {
    add_ownership_orders();
    // An order of another customer, which the history below must leave out.
    std::int64_t stranger = add_customer("Khách khác");
    OrderRow o;
    o.so_code = "SO-STRANGER";
    o.customer_id = stranger;
    add_order(o);
    auto history = load_customer_order_history(shared, customer);
    ASSERT_TRUE(history) << history.error().message;
    EXPECT_EQ(codes_of(*history),
              (std::vector<std::string>{"SO-OTHER", "SO-DIRECT", "SO-QUOTE", "SO-OWN"}));
    // The customer has to be set on each bundle, not just on the first.
    for (const auto& b : *history) {
        ASSERT_TRUE(b.customer) << b.order.so_code;
        EXPECT_EQ(b.customer->id, customer);
    }
    EXPECT_EQ(history->back().items.size(), 2u);
    EXPECT_DOUBLE_EQ(history->back().order.tot_ord, 5);
    // An unknown customer gives an empty history and not an error.
    auto none = load_customer_order_history(shared, 9999);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// One customer's history by role gives what the role's whole list gives
// for that customer: a seller's own orders (by id or by quotation) with costs
// hidden, nobody's without an id, every order for the other roles.
TEST_F(SalesOrderReaders, CustomerHistoryForARoleIsTheRolesListOfThatCustomer) {
    add_ownership_orders();
    const std::int64_t stranger = add_customer("Khách khác");
    OrderRow o;
    o.so_code = "SO-STRANGER";
    o.customer_id = stranger;
    // The stranger's order belongs to u-7, so it is in that seller's whole list and only the
    // customer filter can keep it out of the history.
    o.created_by_id = "u-7";
    add_order(o);
    struct Case {
        UserRole role;
        const char* user;
    };
    // Among the sellers, u-7 owns two of the customer's orders, u-8 owns SO-OTHER, and the unknown
    // and blank ids own none. The last two roles see all four.
    const Case cases[] = {{UserRole::Sales, "  U-7 "}, {UserRole::Sales, "u-8"}, {UserRole::Sales, "u-none"},
                          {UserRole::Sales, "  "},     {UserRole::Accountant, ""}, {UserRole::Manager, "u-7"}};
    for (const Case& c : cases) {
        auto whole = list_sales_orders_scoped(shared, c.role, c.user);
        ASSERT_TRUE(whole) << whole.error().message;
        std::vector<SalesOrderBundle> expected;
        // Filtering keeps the whole list's sequence, so the history must be sorted in the same
        // way.
        for (const auto& b : *whole)
            if (b.order.customer_id == customer) expected.push_back(b);
        auto one = load_customer_order_history_for_role(shared, customer, c.role, c.user);
        ASSERT_TRUE(one) << one.error().message;
        // Stops on a difference, so the loop below can index both lists with the same i.
        ASSERT_EQ(codes_of(*one), codes_of(expected)) << c.user;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const SalesOrderBundle& a = one->at(i);
            const SalesOrderBundle& e = expected[i];
            EXPECT_EQ(a.order.id, e.order.id);
            EXPECT_DOUBLE_EQ(a.order.tot_ord, e.order.tot_ord) << e.order.so_code;
            EXPECT_DOUBLE_EQ(a.order.tot_del, e.order.tot_del) << e.order.so_code;
            ASSERT_EQ(a.items.size(), e.items.size()) << c.user << " " << e.order.so_code;
            for (std::size_t k = 0; k < e.items.size(); ++k) {
                EXPECT_EQ(a.items[k].id, e.items[k].id);
                EXPECT_EQ(a.items[k].estimated_cost_price, e.items[k].estimated_cost_price)
                    << c.user << " " << e.order.so_code;
            }
            ASSERT_TRUE(a.customer) << e.order.so_code;
            EXPECT_EQ(a.customer->id, customer);
        }
    }
    // Literal codes besides the comparison: two readers that were wrong in the same way would
    // still agree with each other.
    auto own = load_customer_order_history_for_role(shared, customer, UserRole::Sales, "u-7");
    ASSERT_TRUE(own);
    EXPECT_EQ(codes_of(*own), (std::vector<std::string>{"SO-QUOTE", "SO-OWN"}));
}

TEST_F(SalesOrderReaders, DeliveryNotesFollowTheirOrdersOwner) {
    add_ownership_orders();
    auto so_id = [&](const char* code) {
        return query_int(std::string("SELECT id FROM sales_orders WHERE so_code = '") + code + "'");
    };
    // Inserts a note and, if the order has a line, one item for it with a cost of 650. The note
    // names no creator, so a seller can see it only through the order it belongs to.
    auto add_note = [&](const char* code, std::int64_t so, const char* serials) {
        std::int64_t dn = insert(
            "INSERT INTO delivery_notes (dn_code, so_id, delivery_date) VALUES (?1, ?2, '2025-03-07')",
            std::string(code), so);
        std::int64_t so_item = query_int(
            "SELECT id FROM sales_order_items WHERE so_id = " + std::to_string(so) + " LIMIT 1");
        if (so_item > 0)
            insert("INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty, "
                   "actual_unit_cost, serial_numbers) VALUES (?1, ?2, 'x', 1, 650, ?3)",
                   dn, so_item, std::string(serials));
        return dn;
    };
    // The three serial values differ on purpose: blank text must be read back as an empty JSON
    // array, a real list and "[]" unchanged.
    add_note("DN-OWN", so_id("SO-OWN"), "  ");
    add_note("DN-QUOTE", so_id("SO-QUOTE"), "[\"S1\"]");
    // SO-OTHER has no line of its own, and add_note would skip the item without one, so this has
    // to come first.
    add_line(so_id("SO-OTHER"), LineRow{});
    add_note("DN-OTHER", so_id("SO-OTHER"), "[]");

    auto mine = list_delivery_notes_scoped(shared, UserRole::Sales, "u-7");
    ASSERT_TRUE(mine) << mine.error().message;
    ASSERT_EQ(mine->size(), 2u);
    EXPECT_EQ((*mine)[0].note.dn_code, "DN-QUOTE");
    EXPECT_EQ((*mine)[1].note.dn_code, "DN-OWN");
    ASSERT_EQ((*mine)[1].items.size(), 1u);
    EXPECT_EQ((*mine)[1].items[0].serial_numbers, "[]");
    EXPECT_EQ((*mine)[0].items[0].serial_numbers, "[\"S1\"]");
    // Stored as 650 but hidden from Sales; the unscoped list below shows the real cost of the same
    // note.
    EXPECT_EQ((*mine)[0].items[0].actual_unit_cost, 0);

    auto all = list_delivery_notes_unscoped(shared);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0].note.dn_code, "DN-OTHER");
    EXPECT_EQ((*all)[1].items[0].actual_unit_cost, 650);

    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    // Entry 2 is DN-OWN, the oldest note, so the one-note reader must return that code.
    auto one = load_delivery_note_with_items(**db, (*all)[2].note.id);
    ASSERT_TRUE(one);
    ASSERT_TRUE(*one);
    EXPECT_EQ((*one)->note.dn_code, "DN-OWN");
    auto gone = load_delivery_note_with_items(**db, 31337);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
}

// Every field of a note and its lines, to hold the list to the one-note reader.
auto note_fields(const DeliveryNote& n) {
    return std::tie(n.id, n.cloud_id, n.dn_code, n.so_id, n.so_code, n.customer_id, n.customer_name,
                    n.delivery_date, n.receiver_name, n.status, n.einvoice_no, n.einvoice_date, n.note,
                    n.created_by_id, n.created_at, n.updated_at);
}
// dn_id is among the fields, so a line put in the wrong note is found even if the rest matches.
// The tuple holds references, so the line must outlive it.
auto line_fields(const DeliveryNoteItem& l) {
    return std::tie(l.id, l.dn_id, l.so_item_id, l.catalog_item_id, l.sku, l.item_name, l.unit, l.ordered_qty,
                    l.delivered_qty, l.returned_qty, l.actual_unit_cost, l.serial_numbers);
}

TEST_F(SalesOrderReaders, DeliveryNoteListMatchesTheOneNoteReaderOnRandomNotes) {
    add_ownership_orders();
    std::vector<std::int64_t> orders;
    for (const char* code : {"SO-OWN", "SO-QUOTE", "SO-DIRECT", "SO-OTHER"}) {
        const std::int64_t so = query_int(std::string("SELECT id FROM sales_orders WHERE so_code = '") + code + "'");
        // Gives every order a line, SO-DIRECT and SO-OTHER included, because each note item below
        // needs one of its order's lines to point to.
        add_line(so, LineRow{.sku = std::string("L-") + code});
        orders.push_back(so);
    }
    std::mt19937 rng(47);
    std::vector<std::int64_t> notes;
    // The remainders vary the text fields: every third note is pending, every fifth has an invoice
    // number and the odd ones carry a note text.
    for (int i = 0; i < 40; ++i)
        notes.push_back(insert("INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_name, delivery_date, "
                               "status, einvoice_no, note) VALUES (?1, ?2, 'SO', 'Khách Ánh Dương', '2025-03-07', "
                               "?3, ?4, ?5)",
                               "DN-" + std::to_string(i), orders[rng() % orders.size()],
                               std::string(i % 3 ? "delivered" : "pending_dispatch"),
                               std::string(i % 5 ? "" : "HD-" + std::to_string(i)),
                               std::string(i % 2 ? "Giao tận nơi" : "")));
    // Lines inserted in a random order of notes, so a note's lines are not
    // neighbours by id and some notes have none.
    for (int k = 0; k < 90; ++k) {
        // Draws from the first 35 of the 40 notes, so the last five are certain to have no lines.
        const std::int64_t dn = notes[rng() % (notes.size() - 5)];
        const std::int64_t so = query_int("SELECT so_id FROM delivery_notes WHERE id = " + std::to_string(dn));
        const std::int64_t so_item =
            query_int("SELECT id FROM sales_order_items WHERE so_id = " + std::to_string(so) + " LIMIT 1");
        // Every fourth item gets blank serials, which puts the reader's handling of blanks into
        // the comparison. Delivered quantities run from 0 to 3 in steps of 0.5.
        insert("INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, unit, ordered_qty, delivered_qty, "
               "actual_unit_cost, serial_numbers) VALUES (?1, ?2, ?3, 'Van bướm', 'Cái', ?4, ?5, ?6, ?7)",
               dn, so_item, "SKU-" + std::to_string(k), static_cast<double>(rng() % 9), 0.5 * (rng() % 7),
               static_cast<std::int64_t>(rng() % 100000), std::string(k % 4 ? "[\"SN-" + std::to_string(k) + "\"]" : " "));
    }

    struct Case {
        UserRole role;
        const char* user;
    };
    // Manager with u-8 must still see every note, while Sales with "U-8" must match the stored
    // "u-8" despite the case.
    for (const Case c : {Case{UserRole::Admin, ""}, Case{UserRole::Manager, "u-8"}, Case{UserRole::Sales, "u-7"},
                         Case{UserRole::Sales, "U-8"}}) {
        SCOPED_TRACE(c.user);
        auto listed = list_delivery_notes_scoped(shared, c.role, c.user);
        ASSERT_TRUE(listed) << listed.error().message;
        auto visible_orders = list_sales_orders_scoped(shared, c.role, c.user);
        ASSERT_TRUE(visible_orders);
        // A note is visible exactly when its order is, so the ids from the scoped order list
        // decide which notes are expected.
        std::set<std::int64_t> visible;
        for (const auto& o : *visible_orders) visible.insert(o.order.id);

        std::vector<DeliveryNoteBundle> expected;
        {
            // The lock lives in its own block, so it is released before the headers call below
            // uses the shared handle.
            auto db = db::lock_database(shared);
            ASSERT_TRUE(db);
            // All notes have the same delivery date, so the latest inserted is expected first;
            // walking backwards builds that sequence.
            for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
                auto one = load_delivery_note_with_items(**db, *it);
                ASSERT_TRUE(one && *one);
                if (!visible.contains((*one)->note.so_id)) continue;
                // The one-note reader returns real costs, so the mask for Sales is applied here to
                // the expected lines.
                if (c.role == UserRole::Sales)
                    for (auto& line : (*one)->items) line.actual_unit_cost = 0;
                expected.push_back(std::move(**one));
            }
        }
        // The size must match before the loop indexes both lists; position by position it also
        // checks the sorting.
        ASSERT_EQ(listed->size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(note_fields((*listed)[i].note) == note_fields(expected[i].note)) << expected[i].note.dn_code;
            ASSERT_EQ((*listed)[i].items.size(), expected[i].items.size()) << expected[i].note.dn_code;
            for (std::size_t j = 0; j < expected[i].items.size(); ++j)
                EXPECT_TRUE(line_fields((*listed)[i].items[j]) == line_fields(expected[i].items[j]));
        }
        // The headers alone: the same notes, scoped and ordered alike.
        auto headers = list_delivery_note_headers_scoped(shared, c.role, c.user);
        ASSERT_TRUE(headers) << headers.error().message;
        ASSERT_EQ(headers->size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(note_fields((*headers)[i]) == note_fields(expected[i].note)) << expected[i].note.dn_code;
    }
    // A Sales session with a blank id sees no note.
    auto none = list_delivery_note_headers_scoped(shared, UserRole::Sales, "  ");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace zarem::b2b

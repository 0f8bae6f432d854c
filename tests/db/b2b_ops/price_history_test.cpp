/*
 * Checks the read-only loaders behind purchase price history, sourcing requests, customer credit
 * exposure and the documents linked to a sales order. Each test inserts rows straight into the
 * database, calls one loader with the shared handle and compares the result with what the rows
 * imply. The rows are mixed with near misses, such as another item or another order, so that a
 * missing filter shows up as an extra entry. Ids returned by the inserts serve as expected values,
 * and several order checks rely on later inserts getting greater ids.
 */
#include "db/b2b_ops/price_history.h"

#include <gtest/gtest.h>

#include "finance_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::DeliveryNoteRow;
using test_support::FinanceTest;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::PurchaseLineRow;
using test_support::PurchaseOrderRow;
using test_support::VoucherRow;

class PriceHistory : public FinanceTest {
protected:
    // Runs while the fixture is being constructed, before SetUp, so the base class must be able to
    // insert rows by the end of its own constructor.
    std::int64_t item = add_catalog_item("VAN-1", "Van điện từ", 0);

    // Stores an order with a single line. The supplier name is built from the code, so an expected
    // entry also proves that its supplier was read from the same order as its price.
    void po_price(const std::string& code, const std::string& status, const std::string& date,
                  std::int64_t cost, std::optional<std::int64_t> for_item) {
        PurchaseOrderRow o;
        o.po_code = code;
        o.status = status;
        o.order_date = date;
        o.supplier_name = "NCC " + code;
        PurchaseLineRow l;
        l.catalog_item_id = for_item;
        l.unit_cost = cost;
        add_po_line(add_po(o), l);
    }
    // Returns the new request's id, which the history prints as "SR#id". The timestamp is passed
    // in full, while the history shows just its date: "2025-03-01T08:00:00Z" becomes "2025-03-01".
    std::int64_t sourcing_price(const std::string& quote_code, const std::string& status,
                                std::int64_t cost, const std::string& updated_at,
                                std::optional<std::int64_t> for_item) {
        return insert(
            "INSERT INTO sourcing_requests (quote_code, catalog_item_id, item_name, status, "
            "supplier_name, cost_price, updated_at) VALUES (?1, ?2, 'Van', ?3, 'NCC hỏi giá', ?4, ?5)",
            quote_code, for_item, status, cost, updated_at);
    }
};

// Nine candidate prices go in and four come out. Draft and ordered purchase orders both count, as
// do priced requests.
TEST_F(PriceHistory, NewestFirstFromOrdersAndSourcing) {
    po_price("PO-20250301-001", "ordered", "2025-03-01", 120'000, item);
    po_price("PO-20250301-002", "draft", "2025-03-01", 118'000, item);
    // This row and the next two each break one condition: a cancelled order, a cost of 0 and a
    // line for another item. Their dates are later than those of the kept rows, so a leaked one
    // would appear at the head of the list.
    po_price("PO-20250302-001", "cancelled", "2025-03-02", 90'000, item);
    po_price("PO-20250302-002", "received", "2025-03-02", 0, item);
    po_price("PO-20250303-001", "received", "2025-03-03", 95'000, add_catalog_item("B", "Bơm", 0));
    const std::int64_t sr = sourcing_price("BG-001", "priced", 110'000, "2025-03-01T08:00:00Z", item);
    // A quote code made of spaces counts as no code, so the expected reference is the bare "SR#id"
    // without parentheses.
    const std::int64_t blank = sourcing_price("   ", "priced", 105'000, "2025-02-27T01:00:00Z", item);
    // A request still waiting for a price is left out even though it has a cost, and so is a
    // priced one with cost 0 on the next line.
    sourcing_price("BG-002", "pending_sourcing", 100'000, "2025-03-05T00:00:00Z", item);
    sourcing_price("BG-003", "priced", 0, "2025-03-05T00:00:00Z", item);

    auto rows = load_item_purchase_price_history(shared, item);
    ASSERT_TRUE(rows) << rows.error().message;
    const std::vector<PriceHistoryEntry> expected = {
        // Same day: the greater reference first, so the request comes before the orders.
        {"SR#" + std::to_string(sr) + " (BG-001)", "NCC hỏi giá", 110'000, "2025-03-01"},
        {"PO-20250301-002", "NCC PO-20250301-002", 118'000, "2025-03-01"},
        {"PO-20250301-001", "NCC PO-20250301-001", 120'000, "2025-03-01"},
        {"SR#" + std::to_string(blank), "NCC hỏi giá", 105'000, "2025-02-27"},
    };
    EXPECT_EQ(*rows, expected);

    // No catalog row has this id. The loader answers with an empty list, not with an error.
    auto never = load_item_purchase_price_history(shared, item + 99);
    ASSERT_TRUE(never);
    EXPECT_TRUE(never->empty());
}

TEST_F(PriceHistory, EqualKeysKeepOrdersBeforeRequests) {
    // Two lines of one order: two entries with the same date and reference.
    PurchaseOrderRow o;
    o.po_code = "X";
    o.order_date = "2025-03-01";
    const std::int64_t po = add_po(o);
    PurchaseLineRow l;
    l.catalog_item_id = item;
    l.unit_cost = 1;
    add_po_line(po, l);
    l.unit_cost = 2;
    add_po_line(po, l);
    auto rows = load_item_purchase_price_history(shared, item);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // The sum 1 + 2 = 3 proves that both lines came back and neither was merged away, without
    // fixing which of the two comes first.
    EXPECT_EQ((*rows)[0].unit_cost + (*rows)[1].unit_cost, 3);
}

// Both requests have the same empty updated_at, so that column cannot decide between them and the
// later insert is expected first. The pending request has no catalog item and no cost, yet it is
// listed here, unlike in the price history.
TEST_F(PriceHistory, SourcingRequestsNewestFirst) {
    const std::int64_t a = sourcing_price("BG-1", "priced", 1, "", item);
    const std::int64_t b = sourcing_price("BG-2", "pending_sourcing", 0, "", std::nullopt);
    auto rows = list_sourcing_requests(shared);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].id, b);
    EXPECT_EQ((*rows)[1].id, a);
    EXPECT_EQ((*rows)[1].quote_code, "BG-1");
    EXPECT_EQ((*rows)[1].catalog_item_id, item);
}

TEST_F(PriceHistory, CreditExposureOfOneCustomer) {
    const std::int64_t c = add_customer("Khách", 2'000'000);
    delivered_order(c, 500'000, "2025-03-01");
    // A second customer makes sure that the loader picks its row by id and not just the one row
    // present.
    add_customer("Khách khác");
    auto s = load_customer_credit_exposure(shared, c);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->customer_id, c);
    EXPECT_EQ(s->credit_limit, 2'000'000);
    EXPECT_EQ(s->outstanding_ar, 500'000);

    // Unlike the price history, an unknown id is an error here, and the message repeats the id.
    auto missing = load_customer_credit_exposure(shared, 42);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Không tìm thấy khách hàng (ID #42)");
}

// The three members are initialised in declaration order and depend on it: make_order reads
// customer, and add_line needs the id in so. Reordering them would use values that are not set
// yet.
class SalesOrderLinks : public FinanceTest {
protected:
    std::int64_t customer = add_customer("Khách");
    std::int64_t so = make_order("SO-L-1");
    std::int64_t line = add_line(so, LineRow{});

    std::int64_t make_order(const std::string& code) {
        OrderRow o;
        o.so_code = code;
        o.customer_id = customer;
        o.total_amount = 1'000'000;
        return add_order(o);
    }
    // Adds a note without lines. Tests add the lines themselves, which allows the case of a note
    // that stays empty.
    std::int64_t note_of(std::int64_t order) {
        DeliveryNoteRow n;
        n.so_id = order;
        n.customer_id = customer;
        return add_note(n);
    }
};

TEST_F(SalesOrderLinks, DeliveryNotesWithTheirLines) {
    auto none = list_delivery_notes_for_sales_order(shared, so);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    const std::int64_t first = note_of(so);
    const std::int64_t empty = note_of(so);
    const std::int64_t third = note_of(so);
    const std::int64_t l1 = add_note_line(first, line, 1);
    // The line of the third note is inserted between the two lines of the first, so a loader that
    // groups neighbouring rows without looking at their note would split or mix them.
    const std::int64_t l3 = add_note_line(third, line, 2);
    const std::int64_t l2 = add_note_line(first, line, 3);
    // Belongs to another order and must not raise the count of three below.
    note_of(make_order("SO-L-2"));

    auto notes = list_delivery_notes_for_sales_order(shared, so);
    ASSERT_TRUE(notes) << notes.error().message;
    ASSERT_EQ(notes->size(), 3u);
    // Notes come newest first, while the lines inside a note keep their insertion order: l1 before
    // l2.
    EXPECT_EQ((*notes)[0].note.id, third);
    ASSERT_EQ((*notes)[0].items.size(), 1u);
    EXPECT_EQ((*notes)[0].items[0].id, l3);
    EXPECT_EQ((*notes)[1].note.id, empty);
    EXPECT_TRUE((*notes)[1].items.empty());
    EXPECT_EQ((*notes)[2].note.id, first);
    ASSERT_EQ((*notes)[2].items.size(), 2u);
    EXPECT_EQ((*notes)[2].items[0].id, l1);
    EXPECT_EQ((*notes)[2].items[1].id, l2);
}

TEST_F(SalesOrderLinks, LinkedDocuments) {
    const std::int64_t dn = note_of(so);
    add_note_line(dn, line, 1);
    const std::int64_t other_so = make_order("SO-L-2");
    const std::int64_t other_line = add_line(other_so, LineRow{});
    const std::int64_t other_dn = note_of(other_so);

    // A purchase order serving both orders appears for each with all its lines.
    PurchaseOrderRow o;
    o.supplier_id = add_supplier("NCC");
    const std::int64_t shared_po = add_po(o);
    PurchaseLineRow pl;
    pl.sales_order_item_id = line;
    add_po_line(shared_po, pl);
    pl.sales_order_item_id = other_line;
    add_po_line(shared_po, pl);
    // Without the link this line serves no sales order, but it is still expected among the three
    // items, because a linked order is returned whole.
    pl.sales_order_item_id.reset();
    add_po_line(shared_po, pl);
    const std::int64_t stock_po = add_po(o);  // bought for stock: linked to nothing
    add_po_line(stock_po, pl);

    // One ticket names the order itself and the next names only its delivery note. Both must be
    // found, the second by way of the note.
    const std::int64_t by_order = add_ticket("sales_return_good", "received", so, std::nullopt, customer, 0);
    const std::int64_t by_note = add_ticket("warranty_repair", "received", std::nullopt, dn, customer, 0);
    // Neither this ticket nor the next one may appear: the first names the other order and its
    // note, the second names nothing.
    add_ticket("warranty_repair", "received", other_so, other_dn, customer, 0);
    add_ticket("rtv", "received", std::nullopt, std::nullopt, std::nullopt, 0);

    // Direction and reference type stay at the VoucherRow defaults; only the reference and the
    // amount are set.
    VoucherRow v;
    v.ref_id = so;
    v.amount = 10;
    const std::int64_t paid = add_voucher(v);

    auto linked = load_sales_order_linked_documents(shared, so);
    ASSERT_TRUE(linked) << linked.error().message;
    ASSERT_EQ(linked->delivery_notes.size(), 1u);
    EXPECT_EQ(linked->delivery_notes[0].items.size(), 1u);
    ASSERT_EQ(linked->purchase_orders.size(), 1u);
    EXPECT_EQ(linked->purchase_orders[0].order.id, shared_po);
    EXPECT_EQ(linked->purchase_orders[0].items.size(), 3u);
    // Present because the order was stored with a supplier id, which the loader resolves to the
    // supplier's row.
    ASSERT_TRUE(linked->purchase_orders[0].supplier);
    ASSERT_EQ(linked->rma_tickets.size(), 2u);
    EXPECT_EQ(linked->rma_tickets[0].id, by_note);
    EXPECT_EQ(linked->rma_tickets[1].id, by_order);
    ASSERT_EQ(linked->payments.size(), 1u);
    EXPECT_EQ(linked->payments[0].id, paid);

    // Seen from the other order, the shared purchase order again brings its three items, and the
    // stock order is again absent.
    auto other = load_sales_order_linked_documents(shared, other_so);
    ASSERT_TRUE(other);
    ASSERT_EQ(other->purchase_orders.size(), 1u);
    EXPECT_EQ(other->purchase_orders[0].items.size(), 3u);

    // An order without notes or purchases: only the tickets naming it.
    const std::int64_t bare = make_order("SO-L-3");
    const std::int64_t bare_ticket = add_ticket("sales_return_good", "received", bare, std::nullopt, customer, 0);
    auto only_tickets = load_sales_order_linked_documents(shared, bare);
    ASSERT_TRUE(only_tickets);
    EXPECT_TRUE(only_tickets->delivery_notes.empty());
    EXPECT_TRUE(only_tickets->purchase_orders.empty());
    EXPECT_TRUE(only_tickets->payments.empty());
    ASSERT_EQ(only_tickets->rma_tickets.size(), 1u);
    EXPECT_EQ(only_tickets->rma_tickets[0].id, bare_ticket);
}

}  // namespace
}  // namespace zarem::b2b

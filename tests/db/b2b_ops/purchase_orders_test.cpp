/*
 * Runs purchase-order creation, the order readers, the vendor-invoice update and the
 * incoming-quantity sum against a test database. The fixture turns lines into an order and passes
 * it through create(), which holds the lock and the transaction; the tests then compare the
 * returned bundle, or text read back by SQL, with exact values. Refusals are checked by their full
 * message and by a snapshot() taken before the call, so both the wording and the absence of writes
 * are fixed here. Dates and order codes rest on a clock that stands at 2025-03-07.
 */
#include "db/b2b_ops/purchase_orders.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "finance_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::FinanceTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kManager;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::PurchaseLineRow;
using test_support::PurchaseOrderRow;
using test_support::StatementCounter;

// Fills just the three values that nearly every case varies. SKU, unit, VAT and the sales-order
// link keep their defaults, so a test that sets one of them shows that it matters there.
NewPurchaseOrderLine line(std::string name, double qty, std::int64_t cost) {
    NewPurchaseOrderLine l;
    l.item_name = std::move(name);
    l.ordered_qty = qty;
    l.unit_cost = cost;
    return l;
}

class PurchaseOrders : public FinanceTest {
protected:
    // Inserted while the fixture object is built, before SetUp() runs, so the base class must have
    // the database open by the end of its constructor.
    std::int64_t supplier = add_supplier("NCC Minh");

    // Runs the creation the way its callers do: under the lock, in an
    // immediate transaction that is committed only on success.
    Result<PurchaseOrderBundle> create(const NewPurchaseOrder& order, std::string_view status = "ordered",
                                       const Actor& actor = kPurchasing) {
        // The lock is declared before the transaction and so outlives it: a transaction that was
        // not committed ends while the connection is still held.
        auto db = ZTRY(db::lock_database(shared));
        auto tx = ZTRY(db::Transaction::immediate(*db));
        auto created = create_purchase_order(*db, actor, order, status);
        // A refusal comes back as the result with the commit skipped. The snapshot checks below
        // therefore cover the creation and the dropped transaction together.
        if (created) ZTRY(tx.commit());
        return created;
    }
    NewPurchaseOrder order_of(std::vector<NewPurchaseOrderLine> lines) {
        NewPurchaseOrder o;
        o.supplier_id = supplier;
        o.lines = std::move(lines);
        return o;
    }
    // A sales-order line on an order with the given deposit figures.
    std::int64_t backorder_line(std::int64_t required, std::int64_t paid,
                                const std::string& override_by = "") {
        OrderRow o;
        // Each call makes its own sales order. The gate refusal further down expects SO-G-1, the
        // first code made this way in its test, so another call placed ahead of it would change
        // the message.
        o.so_code = fresh_code("SO-G-");
        o.deposit_required = required;
        o.deposit_paid = paid;
        o.credit_override_by = override_by;
        // The id is that of the order line, not of the order, because a purchase line links to it
        // through sales_order_item_id.
        return add_line(add_order(o), LineRow{});
    }
};

TEST_F(PurchaseOrders, CreatesTheOrderWithPricedLines) {
    // The company name differs from the short name "NCC Minh" given by the fixture, so the
    // supplier_name check proves which of the two the order stores. The 8 percent applies to lines
    // that bring no VAT of their own.
    exec("UPDATE suppliers SET company_name = 'Công ty Minh', default_vat_percent = 8");
    const std::int64_t item = add_catalog_item("CB-01", "Cảm biến áp suất", 0);
    exec("UPDATE catalog_items SET unit = 'Bộ' WHERE id = " + std::to_string(item));

    auto from_catalog = line("", 3, 150'000);
    from_catalog.sku = " cb-01 ";  // found by SKU; name and unit come from the catalog
    auto own_vat = line("  Dây cáp  ", 2.5, 33'333);
    own_vat.unit = "m";  // a length: a counted unit takes whole pieces only
    own_vat.vat_percent = 10;
    // A negative cost is not refused: -5 is stored as 0, and the line stays in the order with a
    // total of 0.
    auto free_of_charge = line("Quà tặng", 1, -5);
    auto capped_vat = line("Phụ kiện", 1, 1000);
    capped_vat.vat_percent = 150;
    auto order = order_of({from_catalog, own_vat, free_of_charge, capped_vat});
    // The blanks around the dates, the note and the creator id are there to show that each is
    // trimmed before it is stored.
    order.expected_date = " 2025-03-20 ";
    order.ap_due_date = " 2025-04-30 ";
    order.note = "  gấp ";
    order.created_by_id = " u-buy ";

    auto r = create(order);
    ASSERT_TRUE(r) << r.error().message;
    const PurchaseOrder& po = r->order;
    EXPECT_EQ(po.po_code, "PO-20250307-001");
    EXPECT_EQ(po.status, "ordered");
    EXPECT_EQ(po.supplier_name, "Công ty Minh");
    EXPECT_EQ(po.order_date, "2025-03-07");
    EXPECT_EQ(po.expected_date, "2025-03-20");
    EXPECT_EQ(po.ap_due_date, "2025-04-30");
    EXPECT_EQ(po.note, "gấp");
    EXPECT_EQ(po.created_by_id, "u-buy");
    EXPECT_EQ(po.created_at, "2025-03-07 10:00:00");
    // created_at has no zone mark while updated_at ends in Z, so the two columns must not be
    // compared as text.
    EXPECT_TRUE(po.updated_at.ends_with("Z"));
    EXPECT_EQ(po.vendor_invoice_no, "");
    EXPECT_EQ(po.ap_paid_amount, 0);
    ASSERT_TRUE(r->supplier);
    EXPECT_EQ(r->supplier->id, supplier);

    ASSERT_EQ(r->items.size(), 4u);
    const auto& a = r->items[0];
    EXPECT_EQ(a.catalog_item_id, item);
    // The lookup ignores case, but the line keeps the SKU as it was typed, trimmed, and not the
    // catalog's "CB-01".
    EXPECT_EQ(a.sku, "cb-01");
    EXPECT_EQ(a.item_name, "Cảm biến áp suất");
    EXPECT_EQ(a.unit, "Bộ");
    EXPECT_EQ(a.line_total, 450'000);
    // In the order total this adds 8 percent of 450 000, which is 36 000.
    EXPECT_EQ(a.vat_percent, 8);  // the supplier's default
    const auto& b = r->items[1];
    // A line typed by hand has no catalog link at all, which is different from an id of 0.
    EXPECT_FALSE(b.catalog_item_id);
    EXPECT_EQ(b.item_name, "Dây cáp");
    EXPECT_EQ(b.unit, "m");
    EXPECT_EQ(b.line_total, 83'333);  // 83 332.5 rounded away from zero
    EXPECT_EQ(b.vat_percent, 10);
    EXPECT_EQ(r->items[2].unit_cost, 0);
    EXPECT_EQ(r->items[2].line_total, 0);
    // 150 is held at 100, so this line puts 1 000 of cost and 1 000 of VAT into the total.
    EXPECT_EQ(r->items[3].vat_percent, 100);
    // 450 000 + 36 000 + 83 333 + 8 333 + 0 + 1 000 + 1 000
    EXPECT_EQ(po.total_amount, 579'666);
    EXPECT_EQ(r->items[0].received_qty, 0.0);
}

// Some cases carry two faults at once, and the message tells which check runs first: missing lines
// before the supplier, the supplier before the quantities, and the quantities of all lines before
// any name. Reordering the checks in the creation breaks these cases even if each check still
// works.
TEST_F(PurchaseOrders, RefusalsComeInTheirOrderAndWriteNothing) {
    const std::int64_t unpaid = backorder_line(1'000'000, 0);
    struct Case {
        const char* name;
        NewPurchaseOrder order;
        Actor actor = kPurchasing;
        std::string error;
    };
    // Replaces the supplier that order_of() fills in; 555 is an id that no supplier has.
    auto with = [&](std::vector<NewPurchaseOrderLine> lines, std::int64_t supplier_id) {
        NewPurchaseOrder o = order_of(std::move(lines));
        o.supplier_id = supplier_id;
        return o;
    };
    // Used as the second line after a good one, and by a manager: neither the valid first line nor
    // the higher role gets an order past the deposit gate.
    auto linked = line("Hàng cho đơn", 1, 10);
    linked.sales_order_item_id = unpaid;
    auto gone = line("Hàng cho đơn", 1, 10);
    gone.sales_order_item_id = 98765;
    auto bad_due = order_of({line("A", 1, 1)});
    // Only the year-month-day form is taken. The same day written as 2025-04-30 is accepted in the
    // creation test.
    bad_due.ap_due_date = "30/04/2025";
    // 1e-10 is above zero and still refused, so the quantity check is stricter than a plain
    // comparison with 0. NaN and infinity end in the same message. Line numbers in messages count
    // from 1.
    const Case cases[] = {
        {"role", order_of({line("A", 1, 1)}), kAccountant,
         "Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền tạo Đơn mua hàng (PO)."},
        {"sales", order_of({line("A", 1, 1)}), kSales,
         "Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền tạo Đơn mua hàng (PO)."},
        {"no lines before the supplier", with({}, 555), kPurchasing,
         "Đơn mua hàng (PO) phải có ít nhất 1 dòng vật tư"},
        {"due date", bad_due, kPurchasing, "Hạn thanh toán AP không hợp lệ: 30/04/2025"},
        {"supplier before the lines", with({line("A", 0, 1)}, 555), kPurchasing,
         "Không tìm thấy nhà cung cấp (ID #555)"},
        {"zero quantity", order_of({line("A", 1, 1), line("B", 0, 1)}), kPurchasing,
         "Số lượng đặt mua phải lớn hơn 0"},
        {"tiny quantity", order_of({line("A", 1e-10, 1)}), kPurchasing,
         "Số lượng đặt mua phải lớn hơn 0"},
        {"not a number", order_of({line("A", std::nan(""), 1)}), kPurchasing,
         "Số lượng đặt mua phải lớn hơn 0"},
        {"infinite", order_of({line("A", std::numeric_limits<double>::infinity(), 1)}), kPurchasing,
         "Số lượng đặt mua phải lớn hơn 0"},
        {"quantity before any name", order_of({line("", 1, 1), line("B", -1, 1)}), kPurchasing,
         "Số lượng đặt mua phải lớn hơn 0"},
        {"gate", order_of({line("A", 1, 1), linked}), kManager,
         "Cổng Tài chính chặn tạo PO: Đơn hàng SO-G-1 chưa đủ cọc (0/1.000.000 đ) và chưa được duyệt "
         "ngoại lệ (credit_override)."},
        {"order line gone", order_of({gone}), kManager,
         "Không tìm thấy dòng đơn hàng (SO item #98765) của dòng PO #1"},
        {"second line without a name", order_of({line("A", 1, 1), line("  ", 1, 1)}), kPurchasing,
         "Tên vật tư dòng PO #2 không được để trống"},
    };
    // Taken after the unpaid sales order was added, so that setup is part of the state every
    // refusal must leave as it was.
    const std::string before = snapshot();
    for (const auto& c : cases) {
        auto r = create(c.order, "ordered", c.actor);
        // Has to stop the test, since the next check reads the error, which a successful result
        // does not have.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.error) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(PurchaseOrders, DepositGateAllowsTheBankFeeToleranceOrAnOverride) {
    struct Case {
        const char* name;
        std::int64_t required, paid;
        std::string override_by;
        bool passes;
    };
    // The default tolerance is 50 000: 10 000 000 less 9 950 000 is exactly that and passes, while
    // 9 940 000 leaves 60 000 and is refused. An override of blanks counts as none.
    const Case cases[] = {
        {"within the tolerance", 10'000'000, 9'960'000, "", true},
        {"exactly the tolerance", 10'000'000, 9'950'000, "", true},
        {"beyond the tolerance", 10'000'000, 9'940'000, "", false},
        {"beyond, with an override", 10'000'000, 9'940'000, "Quản lý", true},
        {"blank override does not count", 10'000'000, 0, "   ", false},
        {"no deposit asked", 0, 0, "", true},
    };
    for (const auto& c : cases) {
        auto l = line("Hàng", 1, 10);
        // Every case gets a sales order of its own, so no purchase order from an earlier case can
        // influence the gate.
        l.sales_order_item_id = backorder_line(c.required, c.paid, c.override_by);
        auto r = create(order_of({l}));
        EXPECT_EQ(r.has_value(), c.passes) << c.name << (r ? "" : ": " + r.error().message);
        if (r) {
            EXPECT_EQ(r->items[0].sales_order_item_id, l.sales_order_item_id) << c.name;
        }
    }
}

TEST_F(PurchaseOrders, GateUsesTheConfiguredTolerance) {
    // With the tolerance at 0, a deposit short by 1 is refused, although the default would let it
    // through.
    set_policy("soft", 0);
    auto l = line("Hàng", 1, 10);
    l.sales_order_item_id = backorder_line(10'000'000, 9'999'999);
    EXPECT_FALSE(create(order_of({l})));
}

TEST_F(PurchaseOrders, DraftOnlyForTheExactWord) {
    struct Case {
        const char* requested;
        const char* stored;
    };
    // The status is matched exactly, with no trimming or change of case, unlike the SKU. Whatever
    // is not "draft" becomes "ordered" without an error, the empty string included.
    for (const Case& c : {Case{"draft", "draft"}, Case{"Draft", "ordered"}, Case{" draft", "ordered"},
                          Case{"ordered", "ordered"}, Case{"", "ordered"}}) {
        auto r = create(order_of({line("A", 1, 1)}), c.requested);
        ASSERT_TRUE(r) << c.requested;
        EXPECT_EQ(r->order.status, c.stored) << c.requested;
    }
}

TEST_F(PurchaseOrders, CodesRunPerDayUnderTheSettingsPrefix) {
    auto first = create(order_of({line("A", 1, 1)}));
    auto second = create(order_of({line("B", 1, 1)}));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->order.po_code, "PO-20250307-001");
    EXPECT_EQ(second->order.po_code, "PO-20250307-002");
    // The blanks around the prefix are dropped and one dash stands before the date. The number
    // starts again at 001 because it is counted per prefix and day, not over all orders.
    exec("UPDATE company_settings SET po_prefix = ' MH- ' WHERE id = 1");
    auto third = create(order_of({line("C", 1, 1)}), "draft", kAdmin);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->order.po_code, "MH-20250307-001");
}

TEST_F(PurchaseOrders, ReadersReturnSupplierAndLines) {
    const std::int64_t gone_supplier = add_supplier("NCC cũ");
    PurchaseOrderRow o;
    o.supplier_id = supplier;
    const std::int64_t with_lines = add_po(o);
    add_po_line(with_lines, PurchaseLineRow{});
    add_po_line(with_lines, PurchaseLineRow{});
    o.supplier_id = gone_supplier;
    const std::int64_t orphan = add_po(o);
    exec("PRAGMA foreign_keys = OFF");
    exec("DELETE FROM suppliers WHERE id = " + std::to_string(gone_supplier));
    exec("PRAGMA foreign_keys = ON");
    // The same row object is reused, so the supplier has to be cleared. The twenty orders added
    // later have none either.
    o.supplier_id.reset();
    const std::int64_t bare = add_po(o);

    {
        // The inner block gives the lock back before the list functions below are handed the
        // shared database.
        auto db = db::lock_database(shared);
        ASSERT_TRUE(db);
        auto missing = load_purchase_order_with_supplier(**db, 4444);
        ASSERT_TRUE(missing);
        // An unknown id is a successful read that holds nothing; an error is kept for a read that
        // failed.
        EXPECT_FALSE(*missing);
        auto one = load_purchase_order_with_supplier(**db, orphan);
        ASSERT_TRUE(one && *one);
        // A supplier that no longer exists leaves the bundle's supplier empty, but the order keeps
        // the id it had.
        EXPECT_FALSE((*one)->supplier);
        EXPECT_EQ((*one)->order.supplier_id, gone_supplier);
    }

    StatementCounter counter(shared);
    auto all = list_purchase_orders_with_items(shared);
    // Read at once, so that it covers the list call alone.
    const int statements = counter.count();
    ASSERT_TRUE(all) << all.error().message;
    ASSERT_EQ(all->size(), 3u);
    // The order added last comes first, while the lines inside an order run by ascending id.
    EXPECT_EQ((*all)[0].order.id, bare);
    EXPECT_FALSE((*all)[0].supplier);
    EXPECT_TRUE((*all)[0].items.empty());
    EXPECT_EQ((*all)[1].order.id, orphan);
    EXPECT_FALSE((*all)[1].supplier);
    EXPECT_EQ((*all)[2].order.id, with_lines);
    ASSERT_TRUE((*all)[2].supplier);
    EXPECT_EQ((*all)[2].supplier->name, "NCC Minh");
    ASSERT_EQ((*all)[2].items.size(), 2u);
    EXPECT_LT((*all)[2].items[0].id, (*all)[2].items[1].id);

    // More orders, the same number of statements.
    for (int i = 0; i < 20; ++i) add_po_line(add_po(o), PurchaseLineRow{});
    // Drops the inserts just made from the count.
    counter.reset();
    ASSERT_TRUE(list_purchase_orders_with_items(shared));
    // 3 orders and 23 orders cost the same number of statements, so fetching lines or suppliers
    // inside a loop over the orders would fail here.
    EXPECT_EQ(counter.count(), statements);

    auto headers = list_purchase_orders(shared);
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->size(), 23u);
    EXPECT_EQ(headers->back().id, with_lines);
}

TEST_F(PurchaseOrders, NoOrdersIsAnEmptyList) {
    auto all = list_purchase_orders_with_items(shared);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->empty());
}

TEST_F(PurchaseOrders, VendorInvoiceUpdate) {
    PurchaseOrderRow o;
    o.supplier_id = supplier;
    o.status = "received";
    o.ap_due_date = "2025-04-01";
    const std::int64_t po = add_po(o);
    // The accountant may do this but may not create orders; for purchasing it is the other way
    // round.
    ASSERT_TRUE(update_po_vendor_invoice(shared, kAccountant, po, "  HD-0099 ", " 2025-05-15 "));
    EXPECT_EQ(query_string("SELECT vendor_invoice_no || '|' || ap_due_date || '|' || status FROM "
                           "purchase_orders"),
              "HD-0099|2025-05-15|received");
    // Blank input clears both columns; it does not mean "leave as is".
    ASSERT_TRUE(update_po_vendor_invoice(shared, kManager, po, "", "  "));
    // In SQL, joining with a NULL gives NULL, so a bare "|" proves that both columns hold empty
    // text.
    EXPECT_EQ(query_string("SELECT vendor_invoice_no || '|' || ap_due_date FROM purchase_orders"), "|");

    const std::string before = snapshot();
    struct Case {
        const char* name;
        Actor actor;
        std::int64_t id;
        const char* due;
        std::string error;
    };
    // 2025-02-30 has the right form but is no real day, so the check goes beyond the pattern.
    const Case cases[] = {
        {"unknown order", kAdmin, 999, "", "Không tìm thấy đơn mua hàng (PO ID #999)"},
        {"purchasing", kPurchasing, po, "",
         "Chỉ Admin, Quản lý hoặc Kế toán mới có quyền cập nhật hóa đơn nhà cung cấp."},
        {"sales", kSales, po, "",
         "Chỉ Admin, Quản lý hoặc Kế toán mới có quyền cập nhật hóa đơn nhà cung cấp."},
        {"due date", kAdmin, po, "2025-02-30", "Hạn thanh toán AP không hợp lệ: 2025-02-30"},
    };
    for (const auto& c : cases) {
        auto r = update_po_vendor_invoice(shared, c.actor, c.id, "HD-1", c.due);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.error) << c.name;
    }
    // One comparison after the loop covers all four refusals.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PurchaseOrders, IncomingQuantityOfOpenOrders) {
    const std::int64_t item = add_catalog_item("X", "Van", 0);
    const std::int64_t other = add_catalog_item("Y", "Bơm", 0);
    struct Case {
        const char* status;
        bool counts;
    };
    // Only orders that still await goods count. Every status gets the same line, so a wrongly
    // included one would raise the sum by 2.
    const Case cases[] = {{"ordered", true},   {"partially_received", true}, {"received", false},
                          {"closed", false},   {"cancelled", false},         {"draft", false}};
    for (const auto& c : cases) {
        PurchaseOrderRow o;
        o.status = c.status;
        PurchaseLineRow l;
        l.catalog_item_id = item;
        // 10 ordered less 7 received less 1 rejected leaves 2 to come: rejected pieces are not
        // expected again.
        l.ordered_qty = 10;
        l.received_qty = 7;
        l.rejected_qty = 1;
        add_po_line(add_po(o), l);
    }
    PurchaseOrderRow open;
    const std::int64_t po = add_po(open);
    PurchaseLineRow over;
    over.catalog_item_id = other;
    over.ordered_qty = 5;
    over.received_qty = 6;  // received beyond the order: nothing to come, never negative
    add_po_line(po, over);
    PurchaseLineRow free_text;  // no catalog item
    free_text.ordered_qty = 4;
    add_po_line(po, free_text);

    auto incoming = load_incoming_qty_by_item(shared);
    ASSERT_TRUE(incoming) << incoming.error().message;
    // The over-received item has no entry at all rather than one of 0, and the line without a
    // catalog item has no key to be listed under.
    ASSERT_EQ(incoming->size(), 1u);
    EXPECT_DOUBLE_EQ(incoming->at(item), 4.0);  // 2 from each of the two open orders
}

}  // namespace
}  // namespace zarem::b2b

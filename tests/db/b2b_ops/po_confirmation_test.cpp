/*
 * Runs the purchase-order calls against the fixture's SQLite database: each test seeds rows, makes
 * the call through the shared handle, and checks both the returned value and what is stored. Tests
 * of refused writes take full_snapshot() after seeding and compare it again after the call, so
 * seeding must be finished before the snapshot is taken. The first fixture covers loading,
 * creation, reorder suggestions and supplier counts. The second confirms drafts that are already
 * stored, including two connections confirming the same draft at once.
 */
#include "db/b2b_ops/po_confirmation.h"

#include <atomic>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "procure_fixture.h"
#include "utils/vn_currency.h"

namespace zarem::b2b {
namespace {

using test_support::kManager;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::ProcureTest;
using test_support::PurchaseLineRow;
using test_support::PurchaseOrderRow;

class PoConfirmationTest : public ProcureTest {};

TEST_F(PoConfirmationTest, SingleOrderReaderGivesNoneForAMissingOrder) {
    // An order that does not exist is a successful result holding nothing, not an error, so the
    // outer result and the inner optional are checked separately.
    auto none = load_purchase_order_bundle(shared, 42);
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_FALSE(*none);

    PurchaseOrderRow o;
    o.supplier_id = add_supplier("NCC đã xóa");
    const std::int64_t po = add_po(o);
    PurchaseLineRow l;
    add_po_line(po, l);
    add_po_line(po, l);
    insert("PRAGMA foreign_keys = OFF");
    insert("DELETE FROM suppliers");
    insert("PRAGMA foreign_keys = ON");
    auto b = load_purchase_order_bundle(shared, po);
    ASSERT_TRUE(b) << b.error().message;
    ASSERT_TRUE(*b);
    // A missing supplier leaves only that part empty; the order and its lines are still returned.
    EXPECT_FALSE((*b)->supplier);
    ASSERT_EQ((*b)->items.size(), 2u);
    // The two lines are seeded alike, so their ids are what shows that items come back in
    // ascending id order.
    EXPECT_LT((*b)->items[0].id, (*b)->items[1].id);
}

TEST_F(PoConfirmationTest, ConfirmedOrderIsStoredOrdered) {
    const std::int64_t supplier = add_supplier("NCC A");
    NewPurchaseOrder order;
    order.supplier_id = supplier;
    order.lines.push_back(NewPurchaseOrderLine{std::nullopt, std::nullopt, "V-1", "Van", "Cái", 10, 2, 50000});
    auto r = create_and_confirm_purchase_order(shared, kPurchasing, order);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->order.status, "ordered");
    // The returned bundle could say "ordered" without the row having been written, so the status
    // is read back from the table as well.
    EXPECT_EQ(query_string("SELECT status FROM purchase_orders"), "ordered");
    EXPECT_EQ(r->items.size(), 1u);
}

// Each refused creation must give a message and leave the database as it was, whether the cause is
// the content, the deposit or the actor's role.
TEST_F(PoConfirmationTest, CreationRefusalsStoreNothing) {
    const std::int64_t supplier = add_supplier("NCC A");
    OrderRow so;
    // This sales order asks for a deposit of 1,000,000 and is marked unpaid. The "gated" purchase
    // is linked to it through so_line, which is how the deposit gate comes into play.
    so.deposit_required = 1000000;
    so.deposit_status = "unpaid";
    const std::int64_t so_line = add_line(add_order(so), LineRow{});
    struct Case {
        const char* name;
        Actor actor;
        NewPurchaseOrder order;
    };
    NewPurchaseOrder empty;
    empty.supplier_id = supplier;
    NewPurchaseOrder zero_qty = empty;
    zero_qty.lines.push_back(NewPurchaseOrderLine{std::nullopt, std::nullopt, "V", "Van", "", {}, 0, 1});
    NewPurchaseOrder gated = empty;
    gated.lines.push_back(NewPurchaseOrderLine{so_line, std::nullopt, "V", "Van", "", {}, 1, 1});
    // The same order as zero_qty but with quantity 1, so the last case is refused for who is
    // asking and not for what the order contains.
    NewPurchaseOrder fine = zero_qty;
    fine.lines[0].ordered_qty = 1;
    // The two content cases use the manager, so the role cannot be the cause of those refusals.
    const std::vector<Case> cases = {
        {"no lines", kManager, empty},
        {"zero quantity", kManager, zero_qty},
        {"deposit gate", kPurchasing, gated},
        {"sales may not buy", kSales, fine},
    };
    // One snapshot serves the whole loop: no case may write, so the text stays valid from one case
    // to the next.
    const std::string before = full_snapshot();
    for (const Case& c : cases) {
        auto r = create_and_confirm_purchase_order(shared, c.actor, c.order);
        ASSERT_FALSE(r) << c.name;
        EXPECT_FALSE(r.error().message.empty()) << c.name;
        EXPECT_EQ(full_snapshot(), before) << c.name;
    }
}

// Item A has a preferred supplier that exists, item B one that has been deleted, and a third line
// has no catalogue item at all. Only A has purchase lines, so only A can have stock on order.
TEST_F(PoConfirmationTest, ReorderSuggestionsCarryPreferredSupplierAndStockOnOrder) {
    const std::int64_t kept = add_supplier("NCC giữ");
    // The company name differs from the supplier's plain name, so the later check shows which of
    // the two the suggestion carries.
    insert("UPDATE suppliers SET company_name = 'Công ty NCC giữ' WHERE id = ?1", kept);
    const std::int64_t gone = add_supplier("NCC mất");
    const std::int64_t a = add_catalog_item("A-1", "Van A", 0);
    const std::int64_t b = add_catalog_item("B-1", "Van B", 0);
    insert("UPDATE catalog_items SET preferred_supplier_id = ?1 WHERE id = ?2", kept, a);
    insert("UPDATE catalog_items SET preferred_supplier_id = ?1 WHERE id = ?2", gone, b);
    // Leaves item B pointing at a supplier id that no longer has a row.
    insert("PRAGMA foreign_keys = OFF");
    insert("DELETE FROM suppliers WHERE id = ?1", gone);
    insert("PRAGMA foreign_keys = ON");

    OrderRow so;
    const std::int64_t order = add_order(so);
    LineRow la;
    la.catalog_item_id = a;
    la.sku = "A-1";
    la.ordered_qty = 20;
    const std::int64_t so_line_a = add_line(order, la);
    // Copied from A's line, so B is short by the same ordered quantity of 20 and differs only in
    // item and SKU.
    LineRow lb = la;
    lb.catalog_item_id = b;
    lb.sku = "B-1";
    add_line(order, lb);
    LineRow free_text;
    free_text.sku = "";
    free_text.item_name = "Hàng ngoài danh mục";
    free_text.ordered_qty = 2;
    add_line(order, free_text);

    struct PoCase {
        const char* status;
        double ordered, received, rejected;
        bool tied_to_sales_line;
    };
    // Stock on order for a line is ordered less received less rejected, never below zero. The
    // draft gives 10 - 7 - 1 = 2 and the ordered one 3, so A has 5 coming in. If the over-received
    // line were not held at zero, its -1 would bring the sum down to 4.
    const PoCase pos[] = {
        {"draft", 10, 7, 1, false},               // 2
        {"ordered", 3, 0, 0, false},              // 3
        {"partially_received", 5, 6, 0, false},   // over-received: 0
        {"closed", 10, 0, 0, false},              // closed: nothing
        {"cancelled", 10, 0, 0, false},           // nothing
        {"ordered", 4, 0, 0, true},               // for a sales line: nothing
    };
    for (const PoCase& c : pos) {
        PurchaseOrderRow o;
        o.status = c.status;
        const std::int64_t po = add_po(o);
        PurchaseLineRow l;
        l.catalog_item_id = a;
        l.ordered_qty = c.ordered;
        l.received_qty = c.received;
        l.rejected_qty = c.rejected;
        // Goods bought for a particular sales line are spoken for. Counting these 4 as free stock
        // would raise A's figure from 5 to 9.
        if (c.tied_to_sales_line) l.sales_order_item_id = so_line_a;
        add_po_line(po, l);
    }

    auto r = suggest_reorders_by_preferred_supplier(shared);
    ASSERT_TRUE(r) << r.error().message;
    // One suggestion each for A, B and the free-text line; the last branch of the loop takes
    // whatever is neither A nor B.
    ASSERT_GE(r->size(), 3u);
    for (const ReorderSuggestionLine& s : *r) {
        if (s.shortage.catalog_item_id == a) {
            EXPECT_EQ(s.preferred_supplier_id, kept);
            EXPECT_EQ(s.preferred_supplier_name, "Công ty NCC giữ");
            EXPECT_DOUBLE_EQ(s.incoming_qty, 5);
        } else if (s.shortage.catalog_item_id == b) {
            // The dangling id is still reported, but with an empty name, so a set
            // preferred_supplier_id does not prove that the supplier exists.
            EXPECT_EQ(s.preferred_supplier_id, gone);
            EXPECT_EQ(s.preferred_supplier_name, "");
            EXPECT_EQ(s.incoming_qty, 0);
        } else {
            // A line without a catalogue item has nowhere to take a preferred supplier from, so
            // the id stays unset.
            EXPECT_FALSE(s.preferred_supplier_id);
            EXPECT_EQ(s.preferred_supplier_name, "");
            EXPECT_EQ(s.incoming_qty, 0);
        }
    }
}

// Having nothing to reorder is a success with an empty list, not an error.
TEST_F(PoConfirmationTest, NoShortageNoSuggestion) {
    auto r = suggest_reorders_by_preferred_supplier(shared);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
}

TEST_F(PoConfirmationTest, SupplierReferenceCounts) {
    const std::int64_t s = add_supplier("NCC A");
    const std::int64_t other = add_supplier("NCC B");
    // The count takes an open connection instead of the shared handle, so the lambda locks the
    // database and opens a read transaction itself. Both end when it returns, before the next
    // insert. It uses EXPECT because an ASSERT contains a bare return, which a lambda with a
    // result cannot have.
    auto counts = [&](std::int64_t id) {
        auto db = db::lock_database(shared);
        auto tx = db::Transaction::deferred(**db);
        auto c = count_supplier_references(**db, id);
        EXPECT_TRUE(c) << c.error().message;
        return c ? *c : SupplierReferenceCounts{};
    };
    insert("INSERT INTO sourcing_requests (item_name, supplier_id) VALUES ('Van', ?1)", s);
    // The sourcing request lands in the fourth count; the other three kinds of reference are still
    // at zero.
    EXPECT_EQ(counts(s), (SupplierReferenceCounts{0, 0, 0, 1}));
    EXPECT_EQ(counts(s).total(), 1);

    PurchaseOrderRow o;
    o.supplier_id = s;
    add_po(o);
    insert("INSERT INTO payment_records (direction, ref_type, ref_id, partner_id) VALUES ('ap', 'po', 1, ?1)", s);
    // Carries the same partner_id as the payment above, but belongs to a sales order, where that
    // id does not mean a supplier.
    insert("INSERT INTO payment_records (direction, ref_type, ref_id, partner_id) VALUES ('ar', 'so', 1, ?1)", s);
    insert("INSERT INTO rma_tickets (rma_code, ticket_type, supplier_id) VALUES ('R1', 'rtv', ?1)", s);
    insert("INSERT INTO rma_tickets (rma_code, ticket_type, vendor_supplier_id) VALUES ('R2', 'warranty_repair', ?1)", s);
    // Six rows now hold this id, yet the counts add up to 5 because the 'ar' payment is left out.
    // The two tickets both count, one through supplier_id and the other through
    // vendor_supplier_id.
    EXPECT_EQ(counts(s), (SupplierReferenceCounts{1, 1, 2, 1}));
    EXPECT_EQ(counts(other), (SupplierReferenceCounts{0, 0, 0, 0}));
}

}  // namespace
}  // namespace zarem::b2b

namespace zarem::b2b {
namespace {

// Seeds drafts for confirmation. so_line makes a sales-order line with a chosen deposit state, and
// draft_with_line can then tie a purchase line to it, which is what brings the deposit gate into a
// confirmation.
class ConfirmPurchaseOrderTest : public test_support::ProcureTest {
protected:
    // Adds a new supplier on each call and one purchase line. With so_item empty the purchase has
    // no sales order behind it, so no deposit is involved.
    std::int64_t draft_with_line(std::optional<std::int64_t> so_item, const std::string& status = "draft",
                                 const std::string& code = "PO-1") {
        test_support::PurchaseOrderRow o;
        o.po_code = code;
        o.status = status;
        o.supplier_id = add_supplier("NCC A");
        const std::int64_t po = add_po(o);
        test_support::PurchaseLineRow l;
        l.sales_order_item_id = so_item;
        add_po_line(po, l);
        return po;
    }
    // Returns the id of the line, not of the sales order, because purchase lines refer to sales
    // lines.
    std::int64_t so_line(std::int64_t required, std::int64_t paid, const std::string& status,
                         const std::string& approver, const std::string& code = "SO-1") {
        test_support::OrderRow so;
        so.so_code = code;
        so.deposit_required = required;
        so.deposit_paid = paid;
        so.deposit_status = status;
        so.credit_override_by = approver;
        return add_line(add_order(so), test_support::LineRow{});
    }
};

TEST_F(ConfirmPurchaseOrderTest, DepositGateCases) {
    struct Case {
        const char* name;
        std::int64_t required, paid;
        const char* status;
        const char* approver;
        bool passes;
    };
    // The tolerance is 50,000. With 10,000,000 required, 9,960,000 paid is 40,000 short and
    // passes, while 9,940,000 is 60,000 short and is blocked. The statuses "overridden" and "paid"
    // pass even with nothing paid, and so does a named approver, but an approver made of spaces
    // counts as none.
    const Case cases[] = {
        {"within tolerance", 10'000'000, 9'960'000, "partial", "", true},
        {"short beyond tolerance", 10'000'000, 9'940'000, "partial", "", false},
        {"nothing required", 0, 0, "not_required", "", true},
        {"overridden status", 10'000'000, 0, "overridden", "", true},
        {"paid status", 10'000'000, 0, "paid", "", true},
        {"approver named", 10'000'000, 0, "unpaid", "Quản lý", true},
        {"approver blank", 10'000'000, 0, "unpaid", "   ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Purchase rows go before the sales rows they refer to, and items before their orders. The
        // cases reuse the codes PO-1 and SO-1, which the expected message names.
        exec("DELETE FROM purchase_order_items; DELETE FROM purchase_orders; DELETE FROM sales_order_items; "
             "DELETE FROM sales_orders");
        set_policy("strict", 50'000);
        const std::int64_t po = draft_with_line(so_line(c.required, c.paid, c.status, c.approver));
        // Taken anew for each case, because the rows have just been rebuilt.
        const std::string before = full_snapshot();
        auto r = confirm_purchase_order(shared, test_support::kPurchasing, po);
        if (c.passes) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(r->order.status, "ordered");
            EXPECT_EQ(query_string("SELECT status FROM purchase_orders WHERE id = ?1", po), "ordered");
        } else {
            ASSERT_FALSE(r);
            // The message names both documents and gives the amount paid before the amount
            // required.
            EXPECT_EQ(r.error().message,
                      fmt::format("Cổng Tài chính chặn xác nhận PO PO-1: Đơn hàng SO-1 chưa đủ tiền cọc "
                                  "({}/{} đ) và chưa có duyệt ngoại lệ.",
                                  format_thousands_dot(c.paid), format_thousands_dot(c.required)));
            EXPECT_EQ(full_snapshot(), before);
        }
    }
}

TEST_F(ConfirmPurchaseOrderTest, RefusalsLeaveTheOrderUnchanged) {
    const std::int64_t ordered = draft_with_line(std::nullopt, "ordered", "PO-O");
    // The status is compared exactly, so "Draft" with a capital is not a draft.
    const std::int64_t other_case = draft_with_line(std::nullopt, "Draft", "PO-D");
    test_support::PurchaseOrderRow empty;
    empty.po_code = "PO-EMPTY";
    empty.status = "draft";
    const std::int64_t no_lines = add_po(empty);
    // A line whose sales-order line no longer exists (written while the
    // references were not enforced, as a merge can leave it).
    exec("PRAGMA foreign_keys = OFF");
    // The id 987654 belongs to no sales line. The manager's case below shows that such a line does
    // not stop a confirmation.
    const std::int64_t gone = draft_with_line(std::int64_t{987654}, "draft", "PO-G");
    exec("PRAGMA foreign_keys = ON");
    struct Case {
        std::int64_t id;
        Actor actor;
        const char* message;  // empty: confirmed
    };
    // The order of cases matters for "gone": two roles are refused on it while it is still a
    // draft, and the manager then confirms it. Were the manager first, the status would already
    // have changed when the other roles tried.
    const Case cases[] = {
        {ordered, test_support::kPurchasing,
         "Chỉ được xác nhận đơn mua hàng ở trạng thái Nháp (draft) — hiện tại: ordered"},
        {other_case, test_support::kPurchasing,
         "Chỉ được xác nhận đơn mua hàng ở trạng thái Nháp (draft) — hiện tại: Draft"},
        {no_lines, test_support::kPurchasing,
         "Đơn mua hàng PO-EMPTY chưa có dòng vật tư nào — không thể xác nhận đặt hàng."},
        {424242, test_support::kPurchasing, "Không tìm thấy đơn mua hàng (PO ID #424242)"},
        {gone, test_support::kSales, kManagePurchaseOrderNotAllowedMessage},
        {gone, test_support::kAccountant, kManagePurchaseOrderNotAllowedMessage},
        {gone, test_support::kManager, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Retaken per case, so each refusal is compared with the state just before it.
        const std::string before = full_snapshot();
        auto r = confirm_purchase_order(shared, c.actor, c.id);
        if (*c.message == '\0') {
            ASSERT_TRUE(r) << r.error().message;
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.message);
        EXPECT_EQ(full_snapshot(), before);
    }
}

TEST_F(ConfirmPurchaseOrderTest, SecondConfirmationIsRefused) {
    const std::int64_t po = draft_with_line(std::nullopt);
    ASSERT_TRUE(confirm_purchase_order(shared, test_support::kPurchasing, po));
    // The first confirmation has moved the order to "ordered", so the second meets the same status
    // check as any order that is not a draft.
    auto again = confirm_purchase_order(shared, test_support::kPurchasing, po);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message.find("hiện tại: ordered"), std::string::npos);
}

TEST_F(ConfirmPurchaseOrderTest, TwoConnectionsRacingConfirmOnce) {
    const std::int64_t po = draft_with_line(std::nullopt);
    // A second connection to the same file, so the threads meet in SQLite itself instead of merely
    // taking turns on one shared handle.
    auto second = db::open_database_at_path(dir.data_dir() / "test.db", StorageMode::Online);
    ASSERT_TRUE(second) << second.error().message;
    std::atomic<int> ok{0};
    // has_value() adds 1 for a confirmation and 0 for a refusal. The counter is atomic because
    // both threads add to it.
    std::thread a([&] { ok += confirm_purchase_order(shared, test_support::kPurchasing, po).has_value(); });
    std::thread b([&] { ok += confirm_purchase_order(*second, test_support::kPurchasing, po).has_value(); });
    a.join();
    b.join();
    // Two successes would mean that both threads saw the draft before either wrote. Which thread
    // wins, and what error the other gets, is left open.
    EXPECT_EQ(ok.load(), 1);
    EXPECT_EQ(query_string("SELECT status FROM purchase_orders WHERE id = ?1", po), "ordered");
}

}  // namespace
}  // namespace zarem::b2b

/*
 * Checks how goods are received against purchase orders: stock and cost changes, landed cost,
 * receipt codes, reservations for waiting sales lines, order status and value, refusals and
 * repeated request keys. Tests seed rows through the fixture, submit through the receive helper,
 * then compare both the returned outcome and the stored rows. The cost splitting and code
 * numbering functions are also called directly with tables of inputs. Refusal tests compare a
 * snapshot of the database from before and after, so a partial write fails them. In some tests the
 * steps build on each other's receipts, so their order matters.
 */
#include "db/b2b_ops/goods_receipts.h"

#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "models/json_columns.h"
#include "procure_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::kAccountant;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::ProcureTest;
using test_support::PurchaseLineRow;
using test_support::PurchaseOrderRow;

// Derives line_total as quantity times cost, cut to a whole number. vat_percent keeps the row
// default of 10, which the order totals further down rely on. A null item makes a line outside the
// catalog.
PurchaseLineRow po_line(std::optional<std::int64_t> item, std::string sku, std::string name,
                        double ordered, std::int64_t cost) {
    PurchaseLineRow l;
    l.catalog_item_id = item;
    l.sku = std::move(sku);
    l.item_name = std::move(name);
    l.ordered_qty = ordered;
    l.unit_cost = cost;
    l.line_total = static_cast<std::int64_t>(ordered * static_cast<double>(cost));
    return l;
}

// Fills the input by position, so it depends on the field order of GoodsReceiptLineInput. Tests
// that leave cost at 0 are valued at the purchase line's price.
GoodsReceiptLineInput in(std::int64_t po_item, double received, double rejected = 0,
                         std::int64_t cost = 0) {
    return GoodsReceiptLineInput{po_item, received, rejected, cost};
}

class GoodsReceiptsTest : public ProcureTest {
protected:
    // Creates only the header, with a total of 0; each test adds the lines it needs afterwards.
    std::int64_t order(const std::string& code, const std::string& status = "ordered") {
        PurchaseOrderRow o;
        o.po_code = code;
        o.status = status;
        return add_po(o);
    }
    // Landed cost and batch code travel as separate arguments, not in the request. The defaults
    // describe a plain receipt by purchasing without a request key, so a test spells out only what
    // it is about.
    Result<GoodsReceiptOutcome> receive(std::int64_t po, std::vector<GoodsReceiptLineInput> lines,
                                        std::int64_t landed = 0, std::string batch = "",
                                        std::string note = "", const Actor& actor = kPurchasing,
                                        std::optional<std::string> event_key = std::nullopt) {
        GoodsReceiptRequest r;
        r.po_id = po;
        r.lines = std::move(lines);
        r.note = std::move(note);
        // The padding matters: the movement test expects this address without the spaces.
        r.received_by = " kho@example.vn ";
        r.event_key = std::move(event_key);
        return receive_purchase_order_goods(shared, actor, r, landed, batch);
    }
    // Packs stock, cost and reserved quantity into one string, so a single comparison covers all
    // three. %g drops trailing zeros: 15 units at 110000 with nothing reserved reads "15@110000
    // r0".
    std::string item_figures(std::int64_t item) {
        return query_string(
            "SELECT printf('%g', stock_qty) || '@' || cost_price || ' r' || printf('%g', reserved_qty) "
            "FROM catalog_items WHERE id = ?1",
            item);
    }
    // Reads the newest movement of the item, by id. A failed query or an absent value gives -1
    // rather than 0, because 0 is a cost that one of the cases expects.
    std::int64_t movement_cost(std::int64_t item) {
        auto db = db::lock_database(shared);
        auto v = (*db)->query_i64("SELECT unit_cost FROM inventory_movements WHERE catalog_item_id = ?1 "
                                  "ORDER BY id DESC LIMIT 1",
                                  item);
        return v && *v ? **v : -1;
    }
};

TEST_F(GoodsReceiptsTest, CostOfStockTable) {
    // One catalog item with its purchase line and receipt. For the first case the new cost is (10
    // * 100000 + 5 * 130000) / 15 = 110000, while the movement keeps the 130000 actually paid per
    // unit.
    struct Recv {
        double stock;
        std::int64_t old_cost;
        std::int64_t po_cost;
        double received;
        std::int64_t actual_cost;  // as entered; 0 takes the PO line's
        std::string figures_after;
        std::int64_t movement_unit_cost;
    };
    struct Case {
        const char* name;
        std::vector<Recv> lines;
        std::int64_t landed;
    };
    // Landed cost is split by line value: 1000000 and 200000 share 120000 as 100000 and 20000,
    // which adds 10000 and 4000 per unit. The same rule turns 10000 over values of 1000 and 3000
    // into 2500 and 7500, although the charge exceeds the goods. When no line has a price,
    // quantity is the weight: 3 and 1 units share 4000 as 3000 and 1000. Stock at or below zero
    // has no part in the average, so the old cost is dropped, and a receipt valued at 0 leaves the
    // old cost alone.
    const std::vector<Case> cases = {
        {"moving weighted average", {{10, 100000, 100000, 5, 130000, "15@110000 r0", 130000}}, 0},
        {"landed cost over line weights",
         {{0, 0, 100000, 10, 0, "10@110000 r0", 110000}, {0, 0, 40000, 5, 0, "5@44000 r0", 44000}},
         120000},
        {"negative stock takes the landed unit cost", {{-3, 50000, 60000, 5, 0, "2@60000 r0", 60000}}, 0},
        {"nothing to value keeps the cost", {{2, 70000, 0, 3, 0, "5@70000 r0", 0}}, 0},
        {"empty shelf takes the new cost", {{0, 90000, 80000, 4, 0, "4@80000 r0", 80000}}, 0},
        {"landed cost above the goods value is split in full",
         {{0, 0, 1000, 1, 0, "1@3500 r0", 3500}, {0, 0, 3000, 1, 0, "1@10500 r0", 10500}},
         10000},
        {"landed cost on goods without price goes by quantity",
         {{0, 0, 0, 3, 0, "3@1000 r0", 1000}, {0, 0, 0, 1, 0, "1@1000 r0", 1000}},
         4000},
    };
    // Numbers the orders and SKUs so that each case gets its own items; stock left by one case
    // can't enter the average of the next.
    int n = 0;
    for (const Case& c : cases) {
        const std::int64_t po = order("PO-C-" + std::to_string(++n));
        std::vector<std::int64_t> items;
        std::vector<GoodsReceiptLineInput> lines;
        for (const Recv& r : c.lines) {
            // The size is read before the item is pushed, so it equals the line's index within the
            // case.
            const std::string sku = "C" + std::to_string(n) + "-" + std::to_string(items.size());
            const std::int64_t item = add_catalog_item(sku, sku, r.stock, 0, r.old_cost);
            items.push_back(item);
            // Orders exactly what will be received, so the quantity limit never interferes with a
            // cost case.
            const std::int64_t line = add_po_line(po, po_line(item, sku, sku, r.received, r.po_cost));
            lines.push_back(in(line, r.received, 0, r.actual_cost));
        }
        auto out = receive(po, lines, c.landed);
        ASSERT_TRUE(out) << c.name << ": " << out.error().message;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(item_figures(items[i]), c.lines[i].figures_after) << c.name << " line " << i;
            EXPECT_EQ(movement_cost(items[i]), c.lines[i].movement_unit_cost) << c.name << " line " << i;
        }
        // Each order has one receipt here, so the query finds a single row. It must hold the whole
        // charge, not one line's share.
        EXPECT_EQ(query_int("SELECT landed_cost FROM goods_receipts WHERE po_id = " + std::to_string(po)),
                  c.landed)
            << c.name;
    }
}

TEST_F(GoodsReceiptsTest, LandedCostSplitTable) {
    struct Case {
        std::vector<std::int64_t> weights;
        std::int64_t amount;
        std::vector<std::int64_t> shares;
    };
    // Shares must add up to the amount whenever some weight is positive: 100 over three equal
    // weights is 33 each, and the leftover 1 goes to the first. Zero and negative weights get
    // nothing. Without a positive weight every share is 0 and the amount stays undistributed, so
    // the caller has to deal with that case. In the last row the sum of the weights doesn't fit in
    // 64 bits, so plain std::int64_t arithmetic would overflow.
    const Case cases[] = {
        {{1000000, 200000}, 120000, {100000, 20000}},
        {{1, 1, 1}, 100, {34, 33, 33}},
        {{1000, 3000}, 10000, {2500, 7500}},
        {{0, 5, -2}, 7, {0, 7, 0}},
        {{0, 0}, 50, {0, 0}},
        {{3, 3}, 0, {0, 0}},
        {{std::numeric_limits<std::int64_t>::max(), 1}, 1000, {1000, 0}},
    };
    for (const Case& c : cases) {
        auto shares = split_landed_cost(c.weights, c.amount);
        EXPECT_EQ(shares, c.shares) << "amount " << c.amount;
    }
}

TEST_F(GoodsReceiptsTest, ReceiptCodeTable) {
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        const char* code;
    };
    // The next number is the highest one used plus one, not the count plus one: after 01 and 03
    // the count would give 03 again. Two digits are a minimum width, so 99 is followed by 100.
    // Another order's prefix, a different letter case or a suffix that isn't a number doesn't
    // count.
    const Case cases[] = {
        {"first", {}, "GRN-P-01"},
        {"third", {"GRN-P-01", "GRN-P-02"}, "GRN-P-03"},
        {"after a gap", {"GRN-P-01", "GRN-P-03"}, "GRN-P-04"},
        {"past 99", {"GRN-P-99"}, "GRN-P-100"},
        {"foreign codes ignored", {"GRN-Q-07", "grn-P-09", "GRN-P-x"}, "GRN-P-01"},
    };
    for (const Case& c : cases) EXPECT_EQ(next_goods_receipt_code("P", c.existing), c.code) << c.name;
}

TEST_F(GoodsReceiptsTest, RefusalsChangeNothing) {
    const std::int64_t item = add_catalog_item("V-1", "Van", 0);
    const std::int64_t po = order("PO-R");
    const std::int64_t line = add_po_line(po, po_line(item, "V-1", "Van", 10, 1000));
    // With 6 of 10 already received, the over-receipt case reaches 6 + 4 + 1 = 11. The half-piece
    // case stays at 9.5, below the limit, so only the whole-number rule can refuse it.
    insert("UPDATE purchase_order_items SET received_qty = 6 WHERE id = ?1", line);
    // Has no catalog item, so landed cost has no stock value to land on.
    const std::int64_t free_line = add_po_line(po, po_line(std::nullopt, "", "Dịch vụ", 2, 500));
    const std::int64_t other_po = order("PO-O");
    // A real line of a different order, so the refusal is about ownership and not about a line
    // that doesn't exist.
    const std::int64_t other_line = add_po_line(other_po, po_line(item, "V-1", "Van", 1, 1));
    // These three orders have no lines of their own. Their cases pass a line of PO-R and still
    // expect the message about the status, which means the status is checked before line
    // ownership.
    const std::int64_t cancelled = order("PO-X", "cancelled");
    const std::int64_t closed = order("PO-C", "closed");
    const std::int64_t draft = order("PO-D", "draft");
    const std::int64_t paid = order("PO-P");
    const std::int64_t paid_line = add_po_line(paid, po_line(item, "V-1", "Van", 4, 1000));
    // An amount already paid is what separates this order from the one that cancels itself when
    // everything is refused.
    insert("UPDATE purchase_orders SET ap_paid_amount = 2000 WHERE id = ?1", paid);
    // Every ordered comparison with NaN is false, so a check written only as "less than zero"
    // would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char* name;
        std::int64_t po;
        std::vector<GoodsReceiptLineInput> lines;
        std::int64_t landed;
        Actor actor;
        std::string message;
    };
    // The messages are compared in full, so each row also fixes which check answers first. In the
    // "negative" case the two quantities add up to 1, so checking only their sum would miss the
    // -1.
    const std::vector<Case> cases = {
        {"no lines", po, {}, 0, kPurchasing, "Vui lòng nhập ít nhất 1 dòng hàng cần nhận kho"},
        {"sales may not receive", po, {in(line, 1)}, 0, kSales, kReceiveGoodsNotAllowedMessage},
        {"accountant may not receive", po, {in(line, 1)}, 0, kAccountant, kReceiveGoodsNotAllowedMessage},
        {"missing order", 999, {in(line, 1)}, 0, kPurchasing, "Không tìm thấy đơn mua hàng (PO ID #999)"},
        {"cancelled", cancelled, {in(line, 1)}, 0, kPurchasing, "Không thể nhập kho cho đơn mua hàng đã hủy"},
        {"closed short", closed, {in(line, 1)}, 0, kPurchasing,
         "Đơn mua hàng PO-C đã đóng thiếu (closed) — không thể nhập kho thêm."},
        {"draft", draft, {in(line, 1)}, 0, kPurchasing,
         "Đơn mua hàng PO-D đang ở trạng thái Nháp (draft) — vui lòng xác nhận đặt hàng (ordered) "
         "trước khi nhập kho."},
        {"same line twice", po, {in(line, 1), in(line, 1)}, 0, kPurchasing,
         "Danh sách nhập kho bị trùng dòng PO #" + std::to_string(line) +
             " — vui lòng gộp số lượng trước khi xác nhận"},
        {"negative", po, {in(line, -1, 2)}, 0, kPurchasing, "Số lượng nhập kho hoặc từ chối không hợp lệ"},
        {"not a number", po, {in(line, nan)}, 0, kPurchasing, "Số lượng nhập kho hoặc từ chối không hợp lệ"},
        {"nothing", po, {in(line, 0, 0)}, 0, kPurchasing, "Số lượng nhập kho hoặc từ chối không hợp lệ"},
        {"line of another order", po, {in(other_line, 1)}, 0, kPurchasing,
         "Dòng PO #" + std::to_string(other_line) + " không thuộc đơn mua hàng PO-R"},
        // Whole pieces: the line's "Cái" takes no half (that refusal has its own case).
        {"over receipt", po, {in(line, 4, 1)}, 0, kPurchasing,
         "Tổng SL nhận + từ chối (11) vượt quá SL đặt mua (10) cho \"Van\""},
        {"half a piece", po, {in(line, 3, 0.5)}, 0, kPurchasing,
         "Số lượng từ chối của \"Van\" phải là số nguyên với đơn vị \"Cái\" (vd: 5)."},
        {"landed cost without received units", po, {in(line, 0, 1)}, 5000, kPurchasing,
         "Không thể phân bổ chi phí mua hàng (Landed Cost) khi tổng số lượng nhận kho bằng 0"},
        {"landed cost on goods outside the catalog", po, {in(free_line, 1)}, 5000, kPurchasing,
         "Không thể phân bổ chi phí mua hàng (Landed Cost) vì không có dòng hàng nhập kho nào liên kết "
         "Danh mục kho (TK 156)"},
        {"refusing all of a paid order", paid, {in(paid_line, 0, 4)}, 0, kPurchasing,
         "Đơn mua hàng PO-P đã có thanh toán AP (2.000 đ) — không thể từ chối 100% để tự hủy PO trước "
         "khi hủy phiếu chi."},
    };
    // Taken once, after all seeding. Every case is compared with this same state, so a write by
    // any refused receipt shows up and no case can affect a later one.
    const std::string before = full_snapshot();
    for (const Case& c : cases) {
        auto r = receive(c.po, c.lines, c.landed, "", "", c.actor);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
        EXPECT_EQ(full_snapshot(), before) << c.name;
    }
}

// Refused units leave stock, cost and movements untouched, but the receipt is still written with
// its line, and the refusal counts towards the order's progress.
TEST_F(GoodsReceiptsTest, RefusedOnlyLineIsSnapshottedWithoutMovement) {
    const std::int64_t item = add_catalog_item("V-1", "Van", 1, 0, 1000);
    const std::int64_t po = order("PO-1");
    const std::int64_t line = add_po_line(po, po_line(item, "V-1", "Van", 5, 1000));
    auto r = receive(po, {in(line, 0, 2)});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->total_rejected_qty, 2);
    EXPECT_EQ(r->total_received_qty, 0);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 0);
    EXPECT_EQ(item_figures(item), "1@1000 r0");
    ASSERT_EQ(r->purchase_order.items.size(), 1u);
    EXPECT_EQ(r->purchase_order.items[0].rejected_qty, 2);
    // 2 of 5 units are settled by refusal, which is enough to leave "ordered" even though nothing
    // was received.
    EXPECT_EQ(r->purchase_order.order.status, "partially_received");
    auto lines = parse_goods_receipt_lines_json(query_string("SELECT lines_json FROM goods_receipts"));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ((*lines)[0].po_item_id, line);
    EXPECT_EQ((*lines)[0].rejected_qty, 2);
    // Only received units carry value, so the line is worth 0 despite its price of 1000.
    EXPECT_EQ((*lines)[0].line_value, 0);
}

TEST_F(GoodsReceiptsTest, ReceivedUnitsGoToWaitingLinesInPriority) {
    const std::int64_t item = add_catalog_item("VAN-1", "Van", 0);
    // Creates a sales order with one line that needs the item and returns the line's id. Creation
    // time, deposit and link to the catalog are the inputs that decide who gets units first.
    auto waiting_order = [&](std::string code, std::string created_at, std::int64_t required,
                             std::int64_t paid, std::optional<std::int64_t> linked, double need,
                             std::string status = "confirmed") {
        OrderRow o;
        o.so_code = std::move(code);
        o.created_at = std::move(created_at);
        o.deposit_required = required;
        o.deposit_paid = paid;
        // Stays "unpaid" even when part of the deposit is in. SO-Y, with 960000 of 1000000 paid,
        // still gets a unit, so the amounts decide and not this text.
        o.deposit_status = required > 0 ? "unpaid" : "not_required";
        o.status = std::move(status);
        LineRow l;
        l.catalog_item_id = linked;
        // Padded and in lower case, while the catalog has "VAN-1". The line without a catalog link
        // can be found only if the SKU comparison ignores both differences.
        l.sku = " van-1 ";
        l.ordered_qty = need;
        return add_line(add_order(o), l);
    };
    // Has the latest date of all, so it can come first only through its link from the purchase
    // line, not by age.
    const std::int64_t own = waiting_order("SO-OWN", "2025-03-05 09:00:00", 0, 0, item, 5);
    const std::int64_t unpaid_oldest = waiting_order("SO-X", "2025-01-01 09:00:00", 1000000, 0, item, 5);
    const std::int64_t unlinked = waiting_order("SO-W", "2025-02-01 09:00:00", 0, 0, std::nullopt, 1);
    const std::int64_t within_tolerance =
        waiting_order("SO-Y", "2025-02-05 09:00:00", 1000000, 960000, item, 1);
    const std::int64_t later = waiting_order("SO-Z", "2025-02-10 09:00:00", 0, 0, item, 5);
    // Older than every other order, so its 0 shows that status outranks age.
    const std::int64_t cancelled =
        waiting_order("SO-C", "2024-12-01 09:00:00", 0, 0, item, 5, "cancelled");

    const std::int64_t po = order("PO-1");
    PurchaseLineRow l = po_line(item, "VAN-1", "Van", 10, 1000);
    l.sales_order_item_id = own;
    const std::int64_t line = add_po_line(po, l);
    // The 8 units run out on the way down: 5 to the linked line, 1 to the unlinked one, 1 to the
    // order within tolerance, and the last 1 to SO-Z, which wanted 5.
    auto r = receive(po, {in(line, 8)});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->reserved_qty, 8);
    EXPECT_EQ(r->unreserved_qty, 0);

    auto reserved = [&](std::int64_t so_item) {
        return query_real("SELECT reserved_qty FROM sales_order_items WHERE id = " + std::to_string(so_item));
    };
    struct Case {
        const char* name;
        std::int64_t line;
        double reserved;
    };
    const Case cases[] = {{"own line first", own, 5},
                          {"unlinked line of the SKU, cleared and older", unlinked, 1},
                          {"deposit within the bank-fee tolerance", within_tolerance, 1},
                          {"cleared but newest", later, 1},
                          {"oldest but deposit unpaid", unpaid_oldest, 0},
                          {"cancelled order", cancelled, 0}};
    for (const Case& c : cases) EXPECT_EQ(reserved(c.line), c.reserved) << c.name;
    // Reserving for a line found by SKU also stores the catalog item on it.
    EXPECT_EQ(query_int("SELECT catalog_item_id FROM sales_order_items WHERE id = " + std::to_string(unlinked)),
              item);
    // The item's reserved quantity must equal the sum over the lines: 5 + 1 + 1 + 1 = 8.
    EXPECT_EQ(item_figures(item), "8@1000 r8");
}

TEST_F(GoodsReceiptsTest, OwnLineOfAnotherItemIsNotReservedTheseUnits) {
    const std::int64_t item = add_catalog_item("V-1", "Van", 0);
    const std::int64_t other = add_catalog_item("V-2", "Van khác", 0);
    OrderRow o;
    LineRow l;
    l.catalog_item_id = other;
    l.sku = "V-2";
    l.ordered_qty = 4;
    const std::int64_t so_line = add_line(add_order(o), l);
    const std::int64_t po = order("PO-1");
    PurchaseLineRow pl = po_line(item, "V-1", "Van", 4, 100);
    // The link names a sales line that wants V-2 while the goods are V-1. The item has to match as
    // well, so all 4 units stay free.
    pl.sales_order_item_id = so_line;
    const std::int64_t line = add_po_line(po, pl);
    auto r = receive(po, {in(line, 4)});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->reserved_qty, 0);
    EXPECT_EQ(r->unreserved_qty, 4);
    // Only one sales line exists in this test, so the query needs no filter.
    EXPECT_EQ(query_real("SELECT reserved_qty FROM sales_order_items"), 0);
    EXPECT_EQ(item_figures(item), "4@100 r0");
}

TEST_F(GoodsReceiptsTest, WhatNoLineWaitsForStaysFree) {
    const std::int64_t item = add_catalog_item("V-1", "Van", 0);
    const std::int64_t po = order("PO-1");
    const std::int64_t line = add_po_line(po, po_line(item, "V-1", "Van", 3, 1000));
    const std::int64_t service = add_po_line(po, po_line(std::nullopt, "", "Lắp đặt", 1, 500));
    auto r = receive(po, {in(line, 3), in(service, 1)});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->reserved_qty, 0);
    // Counts 3 vans plus 1 unit of the service: units outside the catalog are included here
    // although they never enter stock.
    EXPECT_EQ(r->unreserved_qty, 4);
    EXPECT_EQ(r->purchase_order.order.status, "received");
}

TEST_F(GoodsReceiptsTest, StatusCodesAndOrderValueFollowEachReceipt) {
    const std::int64_t item = add_catalog_item("V-1", "Van", 0);
    const std::int64_t po = order("PO-1");
    PurchaseLineRow l = po_line(item, "V-1", "Van", 10, 100);
    const std::int64_t line = add_po_line(po, l);
    PurchaseLineRow free_cost = po_line(std::nullopt, "", "Phụ kiện", 2, 0);
    // Without VAT, unlike the van line at the default 10 percent, so the order total shows whether
    // each line is taxed at its own rate.
    free_cost.vat_percent = 0;
    const std::int64_t accessory = add_po_line(po, free_cost);

    struct Step {
        std::vector<GoodsReceiptLineInput> lines;
        const char* code;
        const char* status;
        std::int64_t van_total;
        std::int64_t accessory_total;
        std::int64_t order_total;
    };
    // Order totals add 10 percent to the van line only. Step one: 1080 * 1.1 + 100 = 1288. Step
    // two: 4 * 120 + 3 * 100 + 2 * 100 = 980, so 1078 + 100 = 1178. Step three drops the refused
    // accessory: 1078 + 50 = 1128. The order ends as "received" although one unit of each line was
    // refused, since refused units are no longer open.
    const Step steps[] = {
        // 4 at 120 + 6 still open at 100; the accessory takes its actual cost.
        // Then 3 more at 100, 1 refused (adds nothing), 2 open; then the last 2.
        {{in(line, 4, 0, 120), in(accessory, 1, 0, 50)}, "GRN-PO-1-01", "partially_received", 1080, 100, 1288},
        {{in(line, 3, 1)}, "GRN-PO-1-02", "partially_received", 980, 100, 1178},
        {{in(line, 2), in(accessory, 0, 1)}, "GRN-PO-1-03", "received", 980, 50, 1128},
    };
    // All steps run on the same order, so each one's figures include the receipts before it and
    // they can't be reordered.
    for (const Step& s : steps) {
        auto r = receive(po, s.lines);
        ASSERT_TRUE(r) << s.code << ": " << r.error().message;
        EXPECT_EQ(r->purchase_order.order.status, s.status) << s.code;
        EXPECT_EQ(query_string("SELECT grn_code FROM goods_receipts ORDER BY id DESC LIMIT 1"), s.code);
        ASSERT_EQ(r->purchase_order.items.size(), 2u);
        EXPECT_EQ(r->purchase_order.items[0].line_total, s.van_total) << s.code;
        EXPECT_EQ(r->purchase_order.items[1].line_total, s.accessory_total) << s.code;
        EXPECT_EQ(r->purchase_order.order.total_amount, s.order_total) << s.code;
    }
    // The purchase line had a cost of 0; the first actual cost of 50 is written back to it. That
    // is why the accessory still open after step one is valued at 50 too.
    EXPECT_EQ(query_int("SELECT unit_cost FROM purchase_order_items WHERE id = " + std::to_string(accessory)),
              50);
    EXPECT_EQ(query_string("SELECT receipt_date || ' ' || created_at FROM goods_receipts LIMIT 1"),
              "2025-03-07 2025-03-07 10:00:00");
}

TEST_F(GoodsReceiptsTest, CodeAfterAGapIsFresh) {
    const std::int64_t item = add_catalog_item("V-1", "Van", 0);
    const std::int64_t po = order("PO-G");
    const std::int64_t line = add_po_line(po, po_line(item, "V-1", "Van", 10, 100));
    add_receipt(po, "2025-03-01", 0, "[]");
    // Has no WHERE clause, so it must run while the table holds a single receipt, before the next
    // insert.
    insert("UPDATE goods_receipts SET grn_code = 'GRN-PO-G-01'");
    insert("INSERT INTO goods_receipts (grn_code, po_id) VALUES ('GRN-PO-G-03', ?1)", po);
    auto r = receive(po, {in(line, 1)});
    ASSERT_TRUE(r) << r.error().message;
    // Two receipts exist, so numbering by count would give 03, which is already taken.
    EXPECT_EQ(query_string("SELECT grn_code FROM goods_receipts ORDER BY id DESC LIMIT 1"), "GRN-PO-G-04");
}

// Counterpart of the paid order in the refusals test: with no payment recorded, refusing all units
// cancels the order and brings its value to 0.
TEST_F(GoodsReceiptsTest, RefusingEverythingOfAnUnpaidOrderCancelsIt) {
    const std::int64_t item = add_catalog_item("V-1", "Van", 0);
    const std::int64_t po = order("PO-1");
    const std::int64_t line = add_po_line(po, po_line(item, "V-1", "Van", 4, 100));
    auto r = receive(po, {in(line, 0, 4)});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->purchase_order.order.status, "cancelled");
    EXPECT_EQ(r->purchase_order.order.total_amount, 0);
}

TEST_F(GoodsReceiptsTest, MovementsCarryEventIdsByPositionAndTheBatchNote) {
    const std::int64_t a = add_catalog_item("A-1", "Van A", 0);
    const std::int64_t b = add_catalog_item("B-1", "Van B", 0);
    const std::int64_t po = order("PO-1");
    const std::int64_t la = add_po_line(po, po_line(a, "A-1", "Van A", 2, 100));
    const std::int64_t lfree = add_po_line(po, po_line(std::nullopt, "", "Dịch vụ", 1, 100));
    const std::int64_t lb = add_po_line(po, po_line(b, "B-1", "Van B", 2, 100));
    // The uncatalogued line sits in the middle on purpose for the numbering: it writes no movement
    // but still uses up position 2, so the movements are K:1 and K:3. Key, batch and note are all
    // padded, and the expected rows hold them trimmed.
    auto r = receive(po, {in(la, 2), in(lfree, 1), in(lb, 1, 1)}, 0, " B1 ", " giao đợt 1 ",
                     kPurchasing, std::string(" K "));
    ASSERT_TRUE(r) << r.error().message;
    // The subquery sorts by id first, so the joined text lists the movements in the order they
    // were written.
    auto rows = query_string(
        "SELECT group_concat(event_id || '=' || note || '=' || actor_email || '=' || movement_type, ';') "
        "FROM (SELECT * FROM inventory_movements ORDER BY id)");
    EXPECT_EQ(rows,
              "K:1=Nhập kho theo PO PO-1 [Lô: B1]: giao đợt 1=kho@example.vn=po_receipt;"
              "K:3=Nhập kho theo PO PO-1 [Lô: B1]: giao đợt 1=kho@example.vn=po_receipt");
    EXPECT_EQ(query_string("SELECT batch_code || '|' || note FROM goods_receipts"), "B1|giao đợt 1");
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements WHERE synced = 0"), 2);
}

TEST_F(GoodsReceiptsTest, ReceiptsAreGroupedByOrderNewestFirst) {
    const std::int64_t item = add_catalog_item("V-1", "Van", 0);
    const std::int64_t p1 = order("PO-1");
    const std::int64_t p2 = order("PO-2");
    const std::int64_t l1 = add_po_line(p1, po_line(item, "V-1", "Van", 5, 100));
    const std::int64_t l2 = add_po_line(p2, po_line(item, "V-1", "Van", 5, 100));
    // The receipts of the two orders are interleaved, so correct groups can't come from insertion
    // order alone.
    ASSERT_TRUE(receive(p1, {in(l1, 1)}));
    ASSERT_TRUE(receive(p2, {in(l2, 1)}));
    ASSERT_TRUE(receive(p1, {in(l1, 2)}));
    auto by_po = load_goods_receipts_by_po(shared);
    ASSERT_TRUE(by_po) << by_po.error().message;
    ASSERT_EQ(by_po->size(), 2u);
    // Asserted before indexing, since reading [1] of a shorter vector would be undefined.
    ASSERT_EQ(by_po->at(p1).size(), 2u);
    EXPECT_EQ(by_po->at(p1)[0].grn_code, "GRN-PO-1-02");
    EXPECT_EQ(by_po->at(p1)[1].grn_code, "GRN-PO-1-01");
    ASSERT_EQ(by_po->at(p1)[0].lines.size(), 1u);
    // The third receipt took 2 units and the first took 1, so this tells the newest from the
    // oldest by content as well as by code.
    EXPECT_EQ(by_po->at(p1)[0].lines[0].received_qty, 2);
    EXPECT_EQ(by_po->at(p2).size(), 1u);
}

// Expected word for word by both request-key tests.
constexpr const char* kAlreadyRecorded = "Yêu cầu nhập kho này đã được ghi nhận trước đó, không ghi nhận lại.";

TEST_F(GoodsReceiptsTest, ARequestKeySeenBeforeIsRefusedAndWritesNothing) {
    const std::int64_t a = add_catalog_item("A-1", "Van A", 0);
    const std::int64_t po = order("PO-K");
    const std::int64_t la = add_po_line(po, po_line(a, "A-1", "Van A", 10, 100));
    ASSERT_TRUE(receive(po, {in(la, 2)}, 0, "", "", kPurchasing, std::string("key-1")));
    const std::string after_first = full_snapshot();
    // The same key with spaces around it; keys are trimmed before they are compared.
    auto again = receive(po, {in(la, 2)}, 0, "", "", kPurchasing, std::string(" key-1 "));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, kAlreadyRecorded);
    EXPECT_EQ(full_snapshot(), after_first);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM goods_receipts"), 1);
    EXPECT_EQ(item_figures(a), "2@100 r0");

    // Another key, and a blank one, go through; only exact keys count: "%"
    // and "_" are no wildcards, and a key that merely starts the same way is
    // another key.
    struct Case {
        const char* name;
        std::optional<std::string> key;
        bool accepted;
    };
    // Order matters: "key%" must be accepted once before its repeat can be refused. By then
    // "key-1" and "key-2" are on record, so a pattern match on "key%" or "key_1" would wrongly
    // find them.
    const std::vector<Case> cases = {
        {"another key", std::string("key-2"), true},
        {"no key", std::nullopt, true},
        {"blank key", std::string("  "), true},
        {"percent", std::string("key%"), true},
        {"underscore", std::string("key_1"), true},
        {"prefix of a used key", std::string("key"), true},
        {"the percent key again", std::string("key%"), false},
        {"the first key again", std::string("key-1"), false},
    };
    for (const Case& c : cases) {
        // One unit each keeps the total at 2 + 6 = 8 of the 10 ordered, so the last two refusals
        // can come only from the key.
        auto r = receive(po, {in(la, 1)}, 0, "", "", kPurchasing, c.key);
        EXPECT_EQ(r.has_value(), c.accepted) << c.name << (r ? "" : ": " + r.error().message);
    }
    // The first receipt plus the six accepted cases.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM goods_receipts"), 7);
}

TEST_F(GoodsReceiptsTest, TwoSubmissionsOfOneKeyOnTwoConnectionsGiveOneReceipt) {
    const std::int64_t a = add_catalog_item("A-1", "Van A", 0);
    const std::int64_t po = order("PO-R2");
    const std::int64_t la = add_po_line(po, po_line(a, "A-1", "Van A", 10, 100));
    // A second connection to the database file, so the two submissions don't share one connection
    // object and its lock; the key has to be unique across connections.
    auto other = db::open_database_at_path(dir.data_dir() / "test.db", StorageMode::Online);
    ASSERT_TRUE(other) << other.error().full_text();
    constexpr int kRounds = 6;
    int accepted = 0;
    // Every round uses a new key and receives one unit. Six rounds stay under the 10 ordered, so
    // quantity never causes the refusal.
    for (int round = 0; round < kRounds; ++round) {
        const std::string key = "race-" + std::to_string(round);
        GoodsReceiptRequest r;
        r.po_id = po;
        r.lines = {in(la, 1)};
        r.event_key = key;
        // Both start as failures with a text of their own, so a call that left no result would not
        // pass for the expected refusal.
        Result<GoodsReceiptOutcome> first = fail("not run"), second = fail("not run");
        std::thread t1([&] { first = receive_purchase_order_goods(shared, kPurchasing, r, 0, ""); });
        std::thread t2([&] { second = receive_purchase_order_goods(*other, kPurchasing, r, 0, ""); });
        // Both threads hold references to this round's locals, so they must be finished before the
        // results are read and the scope ends.
        t1.join();
        t2.join();
        // Exactly one of the two may succeed, whichever connection gets there first.
        EXPECT_NE(first.has_value(), second.has_value()) << key;
        const auto& refused = first ? second : first;
        // If both were accepted there is no error to read; the check above has already reported
        // that.
        if (!refused) {
            EXPECT_EQ(refused.error().message, kAlreadyRecorded) << key;
        }
        accepted += first.has_value() + second.has_value();
    }
    EXPECT_EQ(accepted, kRounds);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM goods_receipts"), kRounds);
    // Counts movements as well as receipts, so a refused submission that still moved stock would
    // be noticed.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), kRounds);
    EXPECT_EQ(item_figures(a), "6@100 r0");
}

}  // namespace
}  // namespace zarem::b2b

/*
 * Runs the operations that change a purchase order's header or lines, close it short, cancel it or
 * create one for stock, and checks the stored rows and the exact messages. The fixture writes
 * orders, payments and receipts directly, so a test can start from whichever state it needs.
 * Refusals are listed in tables of cases that share the same few orders; this works because a
 * refused call must leave the database as it was, which full_snapshot confirms before and after
 * each case. Expected amounts include rounding and VAT, so a change to either shows up here.
 */
#include "db/b2b_ops/purchase_order_changes.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "procure_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::kAccountant;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::OrderRow;
using test_support::ProcureTest;
using test_support::PurchaseLineRow;
using test_support::PurchaseOrderRow;
using test_support::VoucherRow;

// The supplier's contact name, its company name and the name stored on its orders all differ, so a
// test can tell from the text where a stored name came from.
class PurchaseOrderChangesTest : public ProcureTest {
protected:
    std::int64_t supplier_a = 0;
    void SetUp() override {
        // The base must be set up before the first insert below.
        ProcureTest::SetUp();
        supplier_a = add_supplier("Anh Ba");
        // The insert helper also runs updates; its return value has no use here.
        insert("UPDATE suppliers SET company_name = 'Công ty A', default_vat_percent = 8 WHERE id = ?1", supplier_a);
    }
    // Creates an order without lines. The supplier name is a stale one on purpose: it changes only
    // if an operation reads the supplier again.
    std::int64_t order(const std::string& status, const std::string& note = "") {
        PurchaseOrderRow o;
        o.po_code = fresh_code("PO-");
        o.supplier_id = supplier_a;
        o.supplier_name = "Tên cũ";
        o.status = status;
        o.note = note;
        return add_po(o);
    }
    // A voucher counts as a supplier payment for the order through direction "ap" together with
    // reference type "po" and the order's id.
    void pay(std::int64_t po, std::int64_t amount, const std::string& status = "posted") {
        VoucherRow v;
        v.direction = "ap";
        v.ref_type = "po";
        v.ref_id = po;
        v.amount = amount;
        v.status = status;
        add_voucher(v);
    }
    // Puts lines and total in one string, so a single comparison covers both and a failure prints
    // the whole order.
    std::string lines_of(std::int64_t po) {
        return line_rows(po) + "total=" + query_string("SELECT CAST(total_amount AS TEXT) FROM purchase_orders WHERE id = ?1", po);
    }
    // Gives one text row per line in id order, with "-" for a missing catalog or sales order link.
    // Quantities are stored as reals and print as "3.0", amounts as plain integers.
    std::string line_rows(std::int64_t po) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(
            "SELECT sku, item_name, unit, CAST(ordered_qty AS TEXT), CAST(unit_cost AS TEXT), CAST(line_total AS TEXT), "
            "CAST(vat_percent AS TEXT), IFNULL(CAST(catalog_item_id AS TEXT), '-'), "
            "IFNULL(CAST(sales_order_item_id AS TEXT), '-') FROM purchase_order_items "
            "WHERE po_id = ?1 ORDER BY id");
        EXPECT_TRUE(st);
        (void)st->bind(1, po);
        std::string out;
        while (st->step().value_or(false)) {
            // The bound must match the number of columns in the SELECT above.
            for (int i = 0; i < 9; ++i) out += st->text_or(i) + "|";
            out += "\n";
        }
        return out;
    }
    // Passing nullopt as the rate leaves the VAT open, to be filled in by the operation; otherwise
    // the line carries 10 %.
    static NewPurchaseOrderLine line(std::string sku, std::string name, double qty, std::int64_t cost,
                                     std::optional<std::int32_t> vat = 10) {
        NewPurchaseOrderLine l;
        l.sku = std::move(sku);
        l.item_name = std::move(name);
        l.ordered_qty = qty;
        l.unit_cost = cost;
        l.vat_percent = vat;
        return l;
    }
};

// ---------------------------------------------------------------------------
// Header

TEST_F(PurchaseOrderChangesTest, HeaderSupplierRulesAsATable) {
    const std::int64_t other = add_supplier("Chị Tư");
    struct Case {
        const char* name;
        std::string status;
        std::int64_t paid;
        bool receipt;
        // Here 0 is replaced by the order's present supplier further down, while -1 is passed on
        // and means that the supplier is to be left alone.
        std::int64_t chosen;
        bool ok;
    };
    const Case cases[] = {
        {"draft, nothing happened", "draft", 0, false, other, true},
        {"ordered", "ordered", 0, false, other, false},
        {"draft with a payment", "draft", 1, false, other, false},
        {"draft with a receipt", "draft", 0, true, other, false},
        {"ordered, same supplier", "ordered", 5, true, 0, true},
        {"ordered, keep supplier", "ordered", 0, false, -1, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own order, so a payment or receipt from one cannot lock the supplier
        // of the next.
        const std::int64_t po = order(c.status);
        // The smallest possible payment of 1 is enough to lock the supplier.
        if (c.paid) pay(po, c.paid);
        if (c.receipt) add_receipt(po, "2025-03-02", 0, "[]");
        PoMetaChange change;
        change.po_id = po;
        change.supplier_id = c.chosen == 0 ? supplier_a : c.chosen;
        // The blanks around the date and the note must be gone in the stored row.
        change.expected_date = " 2026-03-05 ";
        change.note = "  Giao buổi sáng \n";
        const Status r = update_purchase_order_meta(shared, kPurchasing, change);
        EXPECT_EQ(r.has_value(), c.ok) << c.name;
        const std::string row = query_string(
            "SELECT IFNULL(supplier_id, '-') || '|' || supplier_name || '|' || expected_date || '|' || note FROM "
            "purchase_orders WHERE id = ?1",
            po);
        if (!c.ok) {
            EXPECT_EQ(r.error().message,
                      "Không thể thay đổi Nhà cung cấp sau khi đơn mua hàng đã xác nhận (ordered), đã nhập kho "
                      "(GRN) hoặc đã thanh toán AP")
                << c.name;
            // The date and note were valid, but they are refused along with the supplier: the row
            // keeps its old name and empty fields.
            EXPECT_EQ(row, fmt::format("{}|Tên cũ||", supplier_a)) << c.name;
        } else if (c.chosen == -1) {
            // When the supplier is kept, its name is not read again, so the stale text survives
            // while date and note are updated.
            EXPECT_EQ(row, fmt::format("{}|Tên cũ|2026-03-05|Giao buổi sáng", supplier_a)) << c.name;
        } else {
            // The same supplier again re-reads its display name.
            const std::string name = c.chosen == 0 ? "Công ty A" : "Chị Tư";
            EXPECT_EQ(row, fmt::format("{}|{}|2026-03-05|Giao buổi sáng", change.supplier_id, name)) << c.name;
        }
    }
}

TEST_F(PurchaseOrderChangesTest, HeaderRefusalsWriteNothing) {
    const std::int64_t draft = order("draft");
    const std::int64_t cancelled = order("cancelled");
    const std::int64_t other = add_supplier("Chị Tư");
    pay(draft, 500000);  // recorded after the dialog opened, which showed the supplier unlocked
    struct Case {
        const char* name;
        Actor actor;
        // In the rows below, the values are the order id, the supplier id, the expected date and
        // then the payment due date. The "bad date" case has the right shape but names a day that
        // does not exist.
        PoMetaChange change;
        std::string message;
    };
    const Case cases[] = {
        {"role", kSales, {draft, 0, "", "", ""}, kManagePurchaseOrderNotAllowedMessage},
        {"accountant", kAccountant, {draft, 0, "", "", ""}, kManagePurchaseOrderNotAllowedMessage},
        {"missing", kPurchasing, {999, 0, "", "", ""}, "Không tìm thấy đơn mua hàng (PO ID #999)"},
        {"cancelled", kPurchasing, {cancelled, 0, "", "", ""}, "Không thể chỉnh sửa đơn mua hàng đã hủy"},
        {"paid meanwhile",
         kPurchasing,
         {draft, other, "", "", ""},
         "Không thể thay đổi Nhà cung cấp sau khi đơn mua hàng đã xác nhận (ordered), đã nhập kho (GRN) hoặc đã "
         "thanh toán AP"},
        {"bad date",
         kPurchasing,
         {draft, 0, "2026-02-31", "", ""},
         "Ngày dự kiến về kho phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD."},
        {"bad due", kPurchasing, {draft, 0, "", "31/12/2026", ""},
         "Hạn thanh toán AP phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD."},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so a failure points at the case that wrote something.
        const std::string before = full_snapshot();
        const Status r = update_purchase_order_meta(shared, c.actor, c.change);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
        EXPECT_EQ(full_snapshot(), before) << c.name;
    }
    // A voided voucher pays nothing: the supplier may change again.
    insert("UPDATE payment_records SET status = 'voided'");
    // Needs the statement above, which voids the only payment. The same change was refused as
    // "paid meanwhile" in the table.
    EXPECT_TRUE(update_purchase_order_meta(shared, kPurchasing, {draft, other, "", "", ""}));
    // An unknown supplier is named.
    const Status unknown = update_purchase_order_meta(shared, kPurchasing, {draft, 4242, "", "", ""});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Không tìm thấy nhà cung cấp (ID #4242)");
}

// ---------------------------------------------------------------------------
// Lines

TEST_F(PurchaseOrderChangesTest, LinesAreRewrittenWithVatAndCatalogBlanksFilled) {
    const std::int64_t item = add_catalog_item("VAN-1", "Van điện từ", 0);
    // Metres: the half below is a length (a counted unit takes whole pieces only).
    insert("UPDATE catalog_items SET unit = 'm' WHERE id = ?1", item);
    const std::int64_t po = order("ordered");
    PurchaseLineRow old;
    old.sku = "OLD";
    // This line must disappear: the new list replaces the old one and is not merged into it.
    add_po_line(po, old);
    NewPurchaseOrderLine a = line("", "", 2.5, 12345, std::nullopt);  // blank texts, no rate: supplier's 8 %
    a.catalog_item_id = item;
    // The lookup ignores case, so "van-1" gets the catalog id of VAN-1 while its own spelling is
    // stored.
    NewPurchaseOrderLine b = line("van-1", "Van", 3, 33333, 8);  // found by SKU, keeps its own texts
    // A unit of blanks counts as empty and is taken from the catalog, which gives "m".
    b.unit = " ";
    // A negative cost is stored as 0, and a SKU unknown to the catalog leaves the line without a
    // catalog link.
    NewPurchaseOrderLine c = line("FREE", "Ngoài danh mục", 1, -5, 10);
    auto r = update_purchase_order_lines(shared, kPurchasing, po, {a, b, c});
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->items.size(), 3u);
    // 2.5 x 12.345 = 30.862,5 -> 30.863 (+8 % = 2.469); 3 x 33.333 = 99.999 (+8.000); free line 0.
    EXPECT_EQ(lines_of(po), fmt::format("VAN-1|Van điện từ|m|2.5|12345|30863|8|{0}|-|\n"
                                        "van-1|Van|m|3.0|33333|99999|8|{0}|-|\n"
                                        "FREE|Ngoài danh mục|Cái|1.0|0|0|10|-|-|\n"
                                        "total=141331",
                                        item));
    // Two lines of one item stay two lines.
    EXPECT_EQ(r->order.total_amount, 141331);
}

TEST_F(PurchaseOrderChangesTest, LineRefusalsKeepTheOldLinesAndTotal) {
    // The second value is the shortfall that is tolerated. The deposit below lacks 60,000 of
    // 10,000,000, which is more than 50,000, so the linked line is refused even though the mode is
    // "warn".
    set_policy("warn", 50000);
    OrderRow so;
    so.deposit_required = 10000000;
    so.deposit_paid = 9940000;
    so.deposit_status = "paid";  // marked by hand: the editor judges the money alone
    const std::int64_t so_id = add_order(so);
    const std::int64_t so_item = add_line(so_id, {});
    const std::int64_t po = order("ordered");
    PurchaseLineRow l;
    l.sales_order_item_id = so_item;
    l.unit_cost = 100000;
    l.line_total = 100000;
    add_po_line(po, l);
    // Matches the stored line, 100,000 plus 10 %, so the snapshots would also reveal a refused
    // call that recomputed the total.
    insert("UPDATE purchase_orders SET total_amount = 110000 WHERE id = ?1", po);
    const std::int64_t received = order("partially_received");
    PurchaseLineRow got = l;
    got.sales_order_item_id.reset();
    got.received_qty = 0;
    // Nothing was received, but one rejected piece alone is enough to count as receiving history.
    got.rejected_qty = 1;
    add_po_line(received, got);
    // The third call of order() in this test. The expected message spells its code as PO-3, so
    // another call placed above would break the "history" case.
    const std::int64_t history = order("draft");
    add_po_line(history, got);
    const std::int64_t paid = order("draft");
    add_po_line(paid, {});
    // The one line offered in "below paid" is worth 100,000 + 10 % = 110,000, less than these
    // 200,000.
    pay(paid, 200000);

    NewPurchaseOrderLine linked = line("SKU-1", "Cảm biến", 1, 100000);
    // The link to a sales order line is what brings the deposit check into play for this line.
    linked.sales_order_item_id = so_item;
    struct Case {
        const char* name;
        Actor actor;
        std::int64_t po;
        std::vector<NewPurchaseOrderLine> lines;
        std::string message;
    };
    const Case cases[] = {
        {"role", kSales, po, {line("A", "A", 1, 1)}, kManagePurchaseOrderNotAllowedMessage},
        {"empty", kPurchasing, po, {}, "Đơn mua hàng (PO) phải có ít nhất 1 dòng vật tư"},
        {"missing", kPurchasing, 777, {line("A", "A", 1, 1)}, "Không tìm thấy đơn mua hàng (PO ID #777)"},
        {"status", kPurchasing, received, {line("A", "A", 1, 1)},
         "Chỉ được sửa dòng vật tư khi PO ở trạng thái Nháp (draft) hoặc Đã đặt (ordered) — hiện tại: "
         "partially_received"},
        {"history", kPurchasing, history, {line("A", "A", 1, 1)},
         fmt::format("Đơn mua hàng PO-{} đã có lịch sử nhận/từ chối hàng — không thể sửa lại danh sách dòng vật tư.",
                     3)},
        {"zero quantity", kPurchasing, po, {line("A", "A", 0, 1)}, "Số lượng đặt mua phải lớn hơn 0"},
        {"gate", kPurchasing, po, {linked},
         "Cổng Tài chính chặn cập nhật PO: Đơn hàng SO-1 chưa đủ cọc (9.940.000/10.000.000 đ)."},
        {"empty name", kPurchasing, po, {line("A", "A", 1, 1), line("ZZ", " ", 1, 1)},
         "Tên vật tư dòng PO #2 không được để trống"},
        {"below paid", kPurchasing, paid, {line("A", "A", 1, 100000)},
         "Tổng giá trị PO mới (110.000 đ) nhỏ hơn số tiền đã thanh toán AP (200.000 đ). Vui lòng hủy hoặc điều chỉnh "
         "phiếu chi trước."},
    };
    for (const Case& c : cases) {
        const std::string before = full_snapshot();
        auto r = update_purchase_order_lines(shared, c.actor, c.po, c.lines);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
        EXPECT_EQ(full_snapshot(), before) << c.name;
    }
    // Within the tolerance the linked line passes.
    insert("UPDATE sales_orders SET deposit_paid = 9960000");
    // The shortfall is now 10,000,000 - 9,960,000 = 40,000, inside the tolerance of 50,000. The
    // rewritten line must also keep its sales order link.
    auto ok = update_purchase_order_lines(shared, kPurchasing, po, {linked});
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(ok->items.at(0).sales_order_item_id, so_item);
}

// ---------------------------------------------------------------------------
// Close short and cancel

TEST_F(PurchaseOrderChangesTest, CloseShortRecomputesFromTheReceiptSnapshots) {
    const std::int64_t po = order("partially_received", "Giao 2 đợt");
    PurchaseLineRow a;  // 10 ordered, 6 received, 1 rejected
    a.sku = "A";
    a.ordered_qty = 10;
    a.received_qty = 6;
    a.rejected_qty = 1;
    a.unit_cost = 25000;
    a.vat_percent = 10;
    // The id is kept so that the first receipt can refer to this line directly.
    const std::int64_t line_a = add_po_line(po, a);
    PurchaseLineRow b;  // nothing arrived
    b.sku = "B";
    b.ordered_qty = 5;
    b.unit_cost = 1000;
    // A stored value that has to fall to 0, since no piece of this line arrived.
    b.line_total = 5000;
    add_po_line(po, b);
    PurchaseLineRow c;  // received 2 at 7.000 but booked without snapshot
    c.sku = "C";
    c.ordered_qty = 2;
    c.received_qty = 2;
    c.unit_cost = 7000;
    c.vat_percent = 0;
    add_po_line(po, c);
    // A snapshot by id with its value, one by a rewritten id found by SKU with
    // value 0 (valued from quantity), one whose SKU matches nothing, and a
    // text that does not parse.
    add_receipt(po, "2025-03-02", 0,
                fmt::format(R"([{{"po_item_id":{},"sku":"A","received_qty":2,"unit_cost":25000,"line_value":51000}}])",
                            line_a));
    // The SKU is matched after trimming, and 4 x 25,000 gives 100,000. In the receipt before, the
    // stored 51,000 differs from 2 x 25,000 = 50,000, which shows that a non-zero snapshot value
    // wins over quantity times cost.
    add_receipt(po, "2025-03-03", 0,
                R"([{"po_item_id":9999,"sku":" A ","received_qty":4,"unit_cost":25000,"line_value":0},)"
                R"({"po_item_id":9998,"sku":"ZZ","received_qty":9,"unit_cost":1,"line_value":9}])");
    // An unreadable receipt is passed over; it must not make the closing fail.
    add_receipt(po, "2025-03-04", 0, "không phải JSON");
    // The last flag selects closing short; false would cancel the order instead.
    ASSERT_TRUE(close_short_or_cancel_purchase_order(shared, kPurchasing, po, true, "  NCC hết hàng "));
    // A: 7 ordered, 51.000 + 100.000 = 151.000 (+10 %); B: 0, 0; C: 2, 2 x 7.000.
    EXPECT_EQ(lines_of(po), "A|Vật tư|Cái|7.0|25000|151000|10|-|-|\n"
                            "B|Vật tư|Cái|0.0|1000|0|10|-|-|\n"
                            "C|Vật tư|Cái|2.0|7000|14000|0|-|-|\n"
                            "total=180100");
    // The trimmed reason goes on a new line after the existing note, and the status is closed
    // because some goods did arrive.
    EXPECT_EQ(query_string("SELECT status || '|' || note FROM purchase_orders WHERE id = ?1", po),
              "closed|Giao 2 đợt\n[Đóng thiếu PO] NCC hết hàng");
}

TEST_F(PurchaseOrderChangesTest, CloseShortWithNothingReceivedCancelsAtZero) {
    const std::int64_t po = order("ordered");
    PurchaseLineRow a;
    a.ordered_qty = 4;
    // The rejected piece stays in the ordered quantity, which drops from 4 to 1, but it adds no
    // value.
    a.rejected_qty = 1;
    a.unit_cost = 1000;
    a.line_total = 4000;
    add_po_line(po, a);
    ASSERT_TRUE(close_short_or_cancel_purchase_order(shared, kPurchasing, po, true, "Đổi NCC"));
    EXPECT_EQ(lines_of(po), "SKU-1|Vật tư|Cái|1.0|1000|0|10|-|-|\ntotal=0");
    // Closing short with no received goods ends as cancelled, though the note still carries the
    // tag for closing short. With no earlier note there is no leading line break.
    EXPECT_EQ(query_string("SELECT status || '|' || note FROM purchase_orders WHERE id = ?1", po),
              "cancelled|[Đóng thiếu PO] Đổi NCC");
}

TEST_F(PurchaseOrderChangesTest, CancelKeepsLinesAndTotal) {
    const std::int64_t po = order("ordered");
    PurchaseLineRow a;
    a.ordered_qty = 3;
    a.unit_cost = 1000;
    a.line_total = 3000;
    add_po_line(po, a);
    // 3,000 plus 10 % VAT, a total that closing short would have reset to 0.
    insert("UPDATE purchase_orders SET total_amount = 3300 WHERE id = ?1", po);
    const std::string lines = lines_of(po);
    // Cancelling changes only status and note here, so the order still shows what had been
    // ordered.
    ASSERT_TRUE(close_short_or_cancel_purchase_order(shared, kPurchasing, po, false, "Nhập sai"));
    EXPECT_EQ(lines_of(po), lines);
    EXPECT_EQ(query_string("SELECT status || '|' || note FROM purchase_orders WHERE id = ?1", po),
              "cancelled|[Hủy PO] Nhập sai");
}

TEST_F(PurchaseOrderChangesTest, CloseAndCancelRefusalsWriteNothing) {
    const std::int64_t cancelled = order("cancelled");
    const std::int64_t got = order("partially_received");
    PurchaseLineRow r;
    r.ordered_qty = 5;
    // A fractional quantity, so the refusal message has to show 2.5 and not a rounded number.
    r.received_qty = 2.5;
    r.unit_cost = 1000;
    add_po_line(got, r);
    // Used for two cases: cancelling and closing short are both refused while a payment stands
    // against goods that never came, each with its own wording.
    const std::int64_t paid_nothing_received = order("ordered");
    add_po_line(paid_nothing_received, {});
    pay(paid_nothing_received, 1000);
    const std::int64_t overpaid = order("partially_received");
    // The same line as on the order before; only the payment makes the outcome differ.
    add_po_line(overpaid, r);
    pay(overpaid, 5000);  // 2.5 x 1.000 + 10 % = 2.750 received
    // Codes are generated, so they are read back for use in the expected messages.
    const std::string code_got = query_string("SELECT po_code FROM purchase_orders WHERE id = ?1", got);
    const std::string code_paid =
        query_string("SELECT po_code FROM purchase_orders WHERE id = ?1", paid_nothing_received);
    struct Case {
        const char* name;
        Actor actor;
        std::int64_t po;
        // True closes the order short, false cancels it.
        bool close_short;
        std::string message;
    };
    const Case cases[] = {
        {"role", kAccountant, got, true, kManagePurchaseOrderNotAllowedMessage},
        {"sales", kSales, got, false, kManagePurchaseOrderNotAllowedMessage},
        {"missing", kPurchasing, 999, true, "Không tìm thấy đơn mua hàng (PO ID #999)"},
        {"cancelled", kPurchasing, cancelled, true,
         fmt::format("Đơn mua hàng {} đã bị hủy trước đó",
                     query_string("SELECT po_code FROM purchase_orders WHERE id = ?1", cancelled))},
        {"cancel received", kPurchasing, got, false,
         fmt::format("Đơn mua hàng {} đã nhập kho (2.5), không thể hủy toàn bộ. Vui lòng chọn Đóng thiếu (Close "
                     "Short).",
                     code_got)},
        {"cancel paid", kPurchasing, paid_nothing_received, false,
         fmt::format("Đơn mua hàng {} đã có thanh toán AP (1.000 đ), vui lòng hủy phiếu chi trước khi hủy PO.",
                     code_paid)},
        {"close paid", kPurchasing, paid_nothing_received, true,
         fmt::format("Đơn mua hàng {} chưa nhập kho nhưng đã có thanh toán AP (1.000 đ) — vui lòng hủy phiếu chi "
                     "trước khi đóng thiếu / hủy PO.",
                     code_paid)},
        {"close below paid", kPurchasing, overpaid, true,
         "Tổng giá trị thực nhận sau Đóng thiếu (2.750 đ) nhỏ hơn số tiền đã thanh toán AP (5.000 đ). Vui lòng "
         "hủy/điều chỉnh phiếu chi trước."},
    };
    // The reason given is valid in each case, so it cannot be the cause of a refusal.
    for (const Case& c : cases) {
        const std::string before = full_snapshot();
        const Status s = close_short_or_cancel_purchase_order(shared, c.actor, c.po, c.close_short, "Lý do");
        ASSERT_FALSE(s) << c.name;
        EXPECT_EQ(s.error().message, c.message) << c.name;
        EXPECT_EQ(full_snapshot(), before) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Stock replenishment

TEST_F(PurchaseOrderChangesTest, StandaloneOrderIsOrderedAndServesNoSalesOrder) {
    // A sales order line that really exists, so the empty link checked below can only mean that
    // the operation dropped it.
    const std::int64_t so_item = add_line(add_order({}), {});
    NewPurchaseOrder o;
    o.supplier_id = supplier_a;
    NewPurchaseOrderLine l = line("A", "A", 2, 1000);
    l.sales_order_item_id = so_item;
    o.lines = {l};
    auto r = create_standalone_purchase_order(shared, kPurchasing, o);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->order.status, "ordered");
    EXPECT_FALSE(r->items.at(0).sales_order_item_id);
    // The creator is taken from the acting user, here the purchasing one.
    EXPECT_EQ(r->order.created_by_id, "u-buy");
    // Taken after the successful creation, so the order just made is part of the comparison and
    // the refused call must not add a second one.
    const std::string before = full_snapshot();
    auto refused = create_standalone_purchase_order(shared, kSales, o);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kManagePurchaseOrderNotAllowedMessage);
    EXPECT_EQ(full_snapshot(), before);
}

}  // namespace
}  // namespace zarem::b2b

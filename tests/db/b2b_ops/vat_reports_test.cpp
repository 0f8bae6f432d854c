/*
 * Seeds sales deliveries, purchase orders, goods receipts and return tickets in the fixture's
 * shared database, then checks the VAT amounts computed from them and the date and batch helpers
 * beside them. Output VAT comes from delivered lines. Input VAT comes from receipts, or from the
 * order itself while it has no receipt, less the VAT contained in vendor credits. Rows pile up
 * within a test, so the tests keep their figures apart by giving rows different dates and asking
 * for narrow ranges. Amounts are whole numbers, and an empty bound leaves that side of a range
 * open.
 */
#include "db/b2b_ops/vat_reports.h"

#include <gtest/gtest.h>

#include "procure_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::DeliveryNoteRow;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::ProcureTest;
using test_support::PurchaseLineRow;
using test_support::PurchaseOrderRow;

class VatReportsTest : public ProcureTest {
protected:
    // A failed build is recorded by EXPECT_TRUE and an empty report is returned, so the calling
    // test goes on to its other checks instead of reading a result that holds no value.
    ProfitVatReport report(const std::string& from, const std::string& to) {
        auto r = build_profit_vat_report(shared, from, to);
        EXPECT_TRUE(r) << r.error().message;
        return r ? *r : ProfitVatReport{};
    }
    // Returns -1 on failure, an amount that no test here expects, so a failed load can't pass for
    // a true zero.
    std::int64_t invoiced_input(const std::string& from, const std::string& to) {
        auto r = load_purchase_input_vat_in_range(shared, from, to);
        EXPECT_TRUE(r) << r.error().message;
        return r ? *r : -1;
    }

    // The defaults describe a plain delivery of five units, with a line total of 1 000 000 at 10
    // %, which gives 100 000 output VAT. Each case changes just the fields it is about, so
    // changing a default shifts the expected amounts of several cases.
    struct Delivery {
        double ordered = 5;
        std::int64_t line_total = 1000000;
        std::int64_t unit_price = 200000;
        std::int64_t net_unit_price = 200000;
        std::int32_t vat = 10;
        double delivered = 5;
        double returned = 0;
        std::string note_status = "delivered";
        std::string order_status = "confirmed";
        std::int64_t subtotal = 1000000;
        std::int64_t discount = 0;
    };
    // Builds the whole chain that output VAT depends on: order, order line, delivery note, note
    // line. The order matters, since each row needs the id of the one before it. The report date
    // is set on the note, not on the order.
    void deliver(const Delivery& d, const std::string& date) {
        OrderRow o;
        o.so_code = fresh_code("SO-V-");
        o.status = d.order_status;
        o.subtotal = d.subtotal;
        o.discount_amount = d.discount;
        const std::int64_t so = add_order(o);
        LineRow l;
        l.ordered_qty = d.ordered;
        l.line_total = d.line_total;
        l.unit_price = d.unit_price;
        l.net_unit_price = d.net_unit_price;
        l.vat_percent = d.vat;
        const std::int64_t line = add_line(so, l);
        DeliveryNoteRow n;
        n.so_id = so;
        n.delivery_date = date;
        n.status = d.note_status;
        const std::int64_t dn = add_note(n);
        const std::int64_t dni = add_note_line(dn, line, d.delivered);
        // The returned quantity is written afterwards, on the note line, because add_note_line is
        // given just the delivered quantity.
        insert("UPDATE delivery_note_items SET returned_qty = ?1 WHERE id = ?2", d.returned, dni);
    }
    // An order of one line received without any receipt row.
    std::int64_t received_order(const std::string& order_date, double received, std::int64_t cost,
                                std::int32_t vat, const std::string& status = "received") {
        PurchaseOrderRow o;
        o.order_date = order_date;
        o.status = status;
        const std::int64_t po = add_po(o);
        PurchaseLineRow l;
        // Ordered and received are the same quantity, so the order counts as fully received and
        // its line total is the value of the received goods.
        l.ordered_qty = received;
        l.received_qty = received;
        l.unit_cost = cost;
        // The quantity may be fractional, so the product is made in double and then cut to a whole
        // amount: 6 x 250 000 gives 1 500 000.
        l.line_total = static_cast<std::int64_t>(received * static_cast<double>(cost));
        l.vat_percent = vat;
        add_po_line(po, l);
        return po;
    }
};

// Returned goods lower the base in proportion: two of five returned leave 600 000 of 1 000 000, so
// 60 000 VAT. A note counts as delivered or invoiced, not as pending, and a cancelled order yields
// nothing.
TEST_F(VatReportsTest, OutputVatOfDeliveredLines) {
    struct Case {
        const char* name;
        Delivery d;
        std::int64_t vat;
    };
    Delivery all_returned;
    all_returned.returned = 5;
    Delivery part_returned;
    part_returned.returned = 2;
    Delivery draft_note;
    draft_note.note_status = "pending";
    Delivery invoiced;
    invoiced.note_status = "invoiced";
    Delivery cancelled;
    cancelled.order_status = "cancelled";
    // The discount equals the order's subtotal, so nothing is left to tax although the line still
    // carries its own total of 1 000 000.
    Delivery given_away;
    given_away.subtotal = 500000;
    given_away.discount = 500000;
    // With both the line total and the net unit price at zero, the plain unit price is what
    // remains: 2 x 30 000 = 60 000, and 10 % of that is 6 000.
    Delivery by_price;
    by_price.line_total = 0;
    by_price.net_unit_price = 0;
    by_price.unit_price = 30000;
    by_price.delivered = 2;
    // At 150 % a total of 1 000 would give 1 500; the clamp to 100 % gives 1 000.
    Delivery rate_above_100;
    rate_above_100.vat = 150;
    rate_above_100.line_total = 1000;
    const Case cases[] = {
        {"all returned", all_returned, 0},
        {"two of five returned", part_returned, 60000},
        {"note not delivered", draft_note, 0},
        {"invoiced note counts", invoiced, 100000},
        {"cancelled order", cancelled, 0},
        {"fully discounted order", given_away, 0},
        {"no line total: quantity times price", by_price, 6000},
        {"rate clamped to 100", rate_above_100, 1000},
    };
    int day = 0;
    for (const Case& c : cases) {
        ++day;
        // Each case gets its own day in January, and the one-day report then sees that delivery
        // alone. The leading zero keeps the date in YYYY-MM-DD form; the padding works for up to
        // 99 cases, but the month ends at 31.
        const std::string date = "2025-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
        deliver(c.d, date);
        EXPECT_EQ(report(date, date).output_vat, c.vat) << c.name;
    }
}

TEST_F(VatReportsTest, VendorCreditsComeOffTheInputVatDownToZero) {
    received_order("2025-02-01", 6, 250000, 10);  // 1 500 000 at 10 %: 150 000 input VAT
    // The credit is a gross amount: 1 100 000 at 10 % contains 100 000 VAT, which leaves 50 000 of
    // the 150 000. The sent date is blank, so the ticket is dated by created_at, which falls in
    // February.
    insert("INSERT INTO rma_tickets (rma_code, ticket_type, status, credit_note_amount, "
           "vendor_sent_date, created_at) VALUES ('RMA-1', 'rtv', 'closed', 1100000, ' ', "
           "'2025-02-03 09:00:00')");
    EXPECT_EQ(report("2025-02-01", "2025-02-28").input_vat_net, 50000);

    // The supplier's own default rate applies to its credits: 210 000 at 5 % contains 10 000. This
    // ticket is a warranty repair and counts through its closure outcome and the
    // vendor_ap_credit_amount column, where the first one used credit_note_amount.
    const std::int64_t five = insert("INSERT INTO suppliers (name, default_vat_percent) VALUES ('NCC 5', 5)");
    insert("INSERT INTO rma_tickets (rma_code, ticket_type, status, vendor_ap_credit_amount, "
           "closure_outcome, vendor_supplier_id, vendor_sent_date) VALUES ('RMA-2', "
           "'warranty_repair', 'closed', 210000, 'vendor_ap_credit', ?1, '2025-02-10')",
           five);
    EXPECT_EQ(report("2025-02-01", "2025-02-28").input_vat_net, 40000);  // 10 000 more off

    // 5 500 000 contains 500 000 VAT, far more than the 150 000 of input, so the net figure stops
    // at zero instead of turning negative.
    insert("INSERT INTO rma_tickets (rma_code, ticket_type, status, credit_note_amount, "
           "vendor_sent_date) VALUES ('RMA-3', 'rtv', 'closed', 5500000, '2025-02-11')");
    EXPECT_EQ(report("2025-02-01", "2025-02-28").input_vat_net, 0);
    // Cancelling the ticket takes its credit out again, which brings back the 40 000 from before
    // it.
    insert("UPDATE rma_tickets SET status = 'cancelled' WHERE rma_code = 'RMA-3'");
    EXPECT_EQ(report("2025-02-01", "2025-02-28").input_vat_net, 40000);
    // Sent after the range: it leaves the range's credits.
    EXPECT_EQ(report("2025-02-01", "2025-02-09").input_vat_net, 50000);
}

// The VAT inside a gross amount is gross x rate / (100 + rate): 1 100 000 x 10 / 110 = 100 000. A
// negative gross gives 0. A rate of 150 is clamped to 100, so 200 contains 100, where the
// unclamped rate would give 120.
TEST_F(VatReportsTest, VatContainedInGrossTable) {
    struct Case {
        std::int64_t gross, rate, vat;
    };
    const Case cases[] = {{1100000, 10, 100000}, {210000, 5, 10000}, {105, 5, 5}, {100, 0, 0},
                          {-1100, 10, 0},        {200, 150, 100},   {11, 10, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(vat_contained_in_gross(c.gross, c.rate), c.vat) << c.gross << " at " << c.rate;
}

TEST_F(VatReportsTest, OrdersWithoutReceiptsCountByOrderDateUntilAReceiptExists) {
    // Four units at 250 000 make 1 000 000, so 100 000 VAT on the order date. The cancelled twin
    // on the same day must add nothing, or the figure would be 200 000.
    const std::int64_t po = received_order("2025-02-01", 4, 250000, 10);
    received_order("2025-02-01", 4, 250000, 10, "cancelled");
    EXPECT_EQ(report("2025-02-01", "2025-02-01").input_vat_net, 100000);
    EXPECT_EQ(report("2025-02-02", "").input_vat_net, 0);
    EXPECT_EQ(invoiced_input("", ""), 0);
    // A receipt outside the range still takes the order off this path.
    add_receipt(po, "2024-12-01", 0, "[]");
    EXPECT_EQ(report("2025-02-01", "2025-02-01").input_vat_net, 0);
}

// Checks how each line of a receipt's JSON snapshot finds its VAT rate. The two order lines differ
// in rate and value, so that the line rate, the SKU rate and the weighted average can be told
// apart in the sum.
TEST_F(VatReportsTest, ReceiptLinesTakeTheirLineRateElseSkuElseTheOrderAverage) {
    PurchaseOrderRow o;
    o.status = "received";
    const std::int64_t po = add_po(o);
    PurchaseLineRow ten;
    ten.sku = " Van-10 ";
    ten.line_total = 1000000;
    ten.vat_percent = 10;
    const std::int64_t line10 = add_po_line(po, ten);
    PurchaseLineRow eight;
    eight.sku = "BOM-8";
    eight.line_total = 3000000;
    eight.vat_percent = 8;
    add_po_line(po, eight);
    // Average rate: (10 x 1 000 000 + 8 x 3 000 000) / 4 000 000 = 8.5, whole 9 (ties away).
    const std::string lines = "[{\"po_item_id\":" + std::to_string(line10) +
                              ",\"sku\":\"\",\"item_name\":\"a\",\"unit\":\"\",\"received_qty\":1,"
                              "\"rejected_qty\":0,\"unit_cost\":0,\"line_value\":100000},"
                              "{\"po_item_id\":9999,\"sku\":\"bom-8\",\"item_name\":\"b\",\"unit\":\"\","
                              "\"received_qty\":2,\"rejected_qty\":0,\"unit_cost\":50000,\"line_value\":0},"
                              "{\"po_item_id\":9998,\"sku\":\"\",\"item_name\":\"c\",\"unit\":\"\","
                              "\"received_qty\":1,\"rejected_qty\":0,\"unit_cost\":0,\"line_value\":100000},"
                              "{\"po_item_id\":9997,\"sku\":\"x\",\"item_name\":\"d\",\"unit\":\"\","
                              "\"received_qty\":0,\"rejected_qty\":3,\"unit_cost\":0,\"line_value\":900000}]";
    // The first line finds its rate by po_item_id. The second has an unknown id and matches BOM-8
    // by SKU regardless of case; its line value is 0, so 2 x 50 000 is used. The third has neither
    // and takes the average. The fourth received nothing, so its 900 000 is left out.
    add_receipt(po, "2025-02-05", 0, lines);
    // 10 000 + 8 % of 100 000 + 9 % of 100 000
    EXPECT_EQ(report("2025-02-01", "2025-02-28").input_vat_net, 10000 + 8000 + 9000);

    // A snapshot that does not read: the total at the order's average rate.
    add_receipt(po, "2025-02-06", 200000, "not json");
    // Here the average is not rounded first: 200 000 at 8.5 % is 17 000, while the whole rate of 9
    // used for a single line would give 18 000.
    EXPECT_EQ(report("2025-02-06", "2025-02-06").input_vat_net, 17000);
}

TEST_F(VatReportsTest, OnlyInvoicedReceiptsCountForTheInvoicedInput) {
    PurchaseOrderRow o;
    o.status = "received";
    const std::int64_t po = add_po(o);
    PurchaseLineRow l;
    l.line_total = 1000000;
    l.vat_percent = 10;
    const std::int64_t line = add_po_line(po, l);
    add_receipt(po, "2025-02-05", 0,
                "[{\"po_item_id\":" + std::to_string(line) +
                    ",\"sku\":\"\",\"item_name\":\"a\",\"unit\":\"\",\"received_qty\":1,"
                    "\"rejected_qty\":0,\"unit_cost\":1000000,\"line_value\":1000000}]");
    // The profit report counts the receipt whether or not a vendor invoice exists; the invoiced
    // figure stays at zero until there is one.
    EXPECT_EQ(report("", "").input_vat_net, 100000);
    EXPECT_EQ(invoiced_input("", ""), 0);
    // The invoice number sits on the purchase order, yet the amount is placed in the range by the
    // receipt's date, as the next two checks show.
    insert("UPDATE purchase_orders SET vendor_invoice_no = 'HD-01' WHERE id = ?1", po);
    EXPECT_EQ(invoiced_input("2025-02-05", "2025-02-05"), 100000);
    EXPECT_EQ(invoiced_input("2025-02-06", ""), 0);
}

// Dates are compared by day alone, so 23:59:59 on the last day is inside. Leading spaces are
// ignored. A blank date fits just the range that is open on both sides, because it can't be shown
// to meet a bound.
TEST_F(VatReportsTest, DateBoundsTable) {
    struct Case {
        const char* from;
        const char* to;
        const char* date;
        bool in;
    };
    const Case cases[] = {
        {"", "2026-03-31", "2026-03-31 23:59:59", true},
        {"", "2026-03-31", "2026-04-01", false},
        {"2026-03-01", "", "2026-02-28 23:59:59", false},
        {"2026-03-01", "", "  2026-03-01T00:00:00Z", true},
        {"", "", "", true},
        {"2026-03-01", "", "", false},
        {"", "2026-03-31", " ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(date_prefix_in_range(c.from, c.to, c.date), c.in)
            << "[" << c.from << ", " << c.to << "] " << c.date;
    // A bound is trimmed and cut to its first ten characters; a shorter text is passed on
    // unchanged, not completed or refused.
    EXPECT_EQ(report_date_bound(" 2026-03-31 23:59 "), "2026-03-31");
    EXPECT_EQ(report_date_bound("2026-3"), "2026-3");

    // The delivery is late in the evening and the bound says 08:00 on the same day. It still
    // counts, since the time is cut off the bound.
    deliver(Delivery{}, "2026-03-31 23:59:59");
    EXPECT_EQ(report("", "2026-03-31 08:00").output_vat, 100000);
    EXPECT_EQ(report("", "2026-03-30").output_vat, 0);
}

TEST_F(VatReportsTest, ReceiptsGroupByBatchOldestFirst) {
    PurchaseOrderRow o;
    const std::int64_t po = add_po(o);
    const std::int64_t first = add_receipt(po, "2025-02-01", 0, "[]");
    const std::int64_t loose = add_receipt(po, "2025-02-02", 0, "[]");
    const std::int64_t second = add_receipt(po, "2025-02-03", 0, "[]");
    // The spaces around the first code are deliberate: both receipts must land under the key B1.
    // The landed cost of -5 must not lower the sum, so B1 totals 30 000 and not 29 995.
    insert("UPDATE goods_receipts SET batch_code = ' B1 ', landed_cost = 30000 WHERE id = ?1", first);
    insert("UPDATE goods_receipts SET batch_code = 'B1', landed_cost = -5 WHERE id = ?1", second);
    insert("UPDATE goods_receipts SET landed_cost = 7000 WHERE id = ?1", loose);
    // A receipt with no batch code forms a group of its own, keyed by its receipt code.
    const std::string loose_code = query_string("SELECT grn_code FROM goods_receipts WHERE id = ?1", loose);

    auto listed = list_goods_receipts(shared, po);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 3u);
    // The plain list runs newest first, the opposite of the order inside the groups below.
    EXPECT_EQ(listed->front().id, second);

    auto groups = group_goods_receipts_by_batch(shared, po);
    ASSERT_TRUE(groups) << groups.error().message;
    ASSERT_EQ(groups->size(), 2u);
    // B1 comes first because it holds the oldest receipt, although its receipt_date is that of its
    // newest one, a day later than the loose receipt.
    const GoodsReceiptBatch& b1 = (*groups)[0];
    EXPECT_EQ(b1.batch_key, "B1");
    EXPECT_EQ(b1.receipt_date, "2025-02-03");
    EXPECT_EQ(b1.landed_cost_total, 30000);
    ASSERT_EQ(b1.receipts.size(), 2u);
    EXPECT_EQ(b1.receipts[0].id, first);
    EXPECT_EQ(b1.receipts[1].id, second);
    EXPECT_EQ((*groups)[1].batch_key, loose_code);
    EXPECT_EQ((*groups)[1].landed_cost_total, 7000);
}

}  // namespace
}  // namespace zarem::b2b

/*
 * Checks the payable summaries against figures worked out by hand on small books. The fixture
 * creates one supplier, and its helpers add orders, receipts and vouchers for whichever supplier
 * the `supplier` member names at that moment. Most tests then read the result back through
 * summary_of, which computes afresh at each call, so a test can change the book and look again.
 * Ages and overdue amounts assume that today is 2025-03-07.
 */
#include "db/b2b_ops/payable_summaries.h"

#include <gtest/gtest.h>

#include "finance_fixture.h"
#include "db/b2b_ops/po_figures.h"
#include "models/json_columns.h"

namespace zarem::b2b {
namespace {

using test_support::FinanceTest;
using test_support::PurchaseLineRow;
using test_support::PurchaseOrderRow;
using test_support::StatementCounter;
using test_support::VoucherRow;

// A line_value of 0 makes the receipt line be valued from quantity and unit cost, and an id that
// matches no order line leaves its VAT rate to be found by SKU or by the average.
GoodsReceiptLineSnapshot snapshot_line(std::int64_t po_item_id, std::string sku, double qty,
                                       std::int64_t unit_cost, std::int64_t line_value) {
    GoodsReceiptLineSnapshot l;
    l.po_item_id = po_item_id;
    l.sku = std::move(sku);
    l.item_name = "Vật tư";
    l.received_qty = qty;
    l.unit_cost = unit_cost;
    l.line_value = line_value;
    return l;
}

class PayableSummaries : public FinanceTest {
protected:
    // Created before each test body runs, so every test starts with this supplier on file. Tests
    // that need several suppliers assign to it, which redirects order(), received() and payment().
    std::int64_t supplier = add_supplier("NCC Một");

    // If the supplier is absent it records a failure and returns an empty summary, so the test
    // carries on and its later checks run against initial values.
    SupplierApSummary summary_of(std::int64_t id) {
        auto all = compute_supplier_ap_summaries(shared);
        EXPECT_TRUE(all) << all.error().message;
        if (all)
            for (const auto& s : *all)
                if (s.supplier_id == id) return s;
        ADD_FAILURE() << "no summary for supplier " << id;
        return {};
    }
    // `total` is the ordered value, which feeds total_po_value; on its own it creates no debt. The
    // order has no lines until the caller adds them.
    std::int64_t order(const std::string& status = "ordered", const std::string& order_date = "2025-03-01",
                       const std::string& due = "", std::int64_t total = 0) {
        PurchaseOrderRow o;
        o.supplier_id = supplier;
        o.status = status;
        o.order_date = order_date;
        o.ap_due_date = due;
        o.total_amount = total;
        return add_po(o);
    }
    // A received order of one line at VAT 0, with a goods receipt of `value`.
    std::int64_t received(std::int64_t value, const std::string& receipt_date, const std::string& due = "") {
        // The order is dated with the receipt, and VAT 0 keeps the debt equal to `value`, so
        // expected figures need no tax worked in.
        const std::int64_t po = order("received", receipt_date, due, value);
        PurchaseLineRow l;
        l.line_total = value;
        l.vat_percent = 0;
        const std::int64_t line = add_po_line(po, l);
        add_receipt(po, receipt_date, value,
                    serialize_goods_receipt_lines_json({snapshot_line(line, "SKU-1", 1, value, value)}));
        return po;
    }
    // By default the voucher names no order, so its money counts for the supplier as a whole and
    // settles the oldest debts.
    std::int64_t payment(std::int64_t amount, const std::string& ref_type = "supplier", std::int64_t ref_id = 0) {
        VoucherRow v;
        v.direction = "ap";
        v.ref_type = ref_type;
        v.ref_id = ref_id;
        v.partner_id = supplier;
        v.amount = amount;
        return add_voucher(v);
    }
};

TEST_F(PayableSummaries, SupplierWithoutOrdersKeepsItsBankFields) {
    exec("UPDATE suppliers SET company_name = 'Công ty Một', payment_terms = '30 ngày', "
         "bank_bin = '970436', bank_account_no = '0123', bank_account_holder = 'CONG TY MOT'");
    const std::int64_t newer = add_supplier("NCC Hai");
    auto all = compute_supplier_ap_summaries(shared);
    ASSERT_TRUE(all) << all.error().message;
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0].supplier_id, newer);
    // Fields not set here keep their initial values, so the comparison also proves that a supplier
    // without orders has no amounts, counts or open orders.
    SupplierApSummary expected;
    expected.name = "NCC Một";
    expected.company_name = "Công ty Một";
    expected.payment_terms = "30 ngày";
    expected.bank_bin = "970436";
    expected.bank_account_no = "0123";
    expected.bank_account_holder = "CONG TY MOT";
    expected.supplier_id = supplier;
    EXPECT_EQ((*all)[1], expected);
}

TEST_F(PayableSummaries, OrderCountsAndValues) {
    // Each total is double the one before, so a wrong sum shows which order was wrongly counted or
    // missed. Without the cancelled one they add up to 3 100.
    order("draft", "2025-03-01", "", 100);
    order("ordered", "2025-03-01", "", 200);
    order("partially_received", "2025-03-01", "", 400);
    order("received", "2025-03-01", "", 800);
    order("closed", "2025-03-01", "", 1600);
    order("cancelled", "2025-03-01", "", 3200);
    const auto s = summary_of(supplier);
    EXPECT_EQ(s.po_count, 5);
    EXPECT_EQ(s.open_po_count, 3);
    EXPECT_EQ(s.total_po_value, 3100);
    EXPECT_EQ(s.total_received_value, 0);
    EXPECT_EQ(s.outstanding_ap, 0);
}

TEST_F(PayableSummaries, ReceivedValueTakesTheVatOfItsOrderLine) {
    struct Case {
        const char* name;
        std::vector<GoodsReceiptLineSnapshot> lines;  // empty: the stored text below
        std::string raw_json;
        std::int64_t total_received_value;
        std::int64_t expected;
    };
    // Order lines: VAT 10 on 1 000 000 and VAT 8 on 3 000 000 (average 8.5).
    constexpr std::int64_t kLineA = -1;  // stands for the id of the VAT 10 line
    const std::vector<Case> cases = {
        {"by line id, then by SKU",
         {snapshot_line(kLineA, "x", 1, 0, 1'000'000), snapshot_line(999'999, " sku-b ", 1, 0, 500'000)},
         "", 0, 1'100'000 + 540'000},
        {"value from quantity and cost when none stored",
         {snapshot_line(kLineA, "", 2.5, 100'001, 0)}, "", 0, 250'003 + 25'000},
        {"unknown line and SKU take the rounded average", {snapshot_line(999'999, "zz", 1, 0, 100'000)},
         "", 0, 100'000 + 9'000},
        {"lines worth nothing fall back to the total", {snapshot_line(kLineA, "", 0, 5, 0)}, "", 2'000'000,
         2'000'000 + 170'000},
        {"empty snapshot", {}, "[]", 2'000'000, 2'170'000},
        {"unreadable snapshot", {}, "{not json", 2'000'000, 2'170'000},
    };
    for (const auto& c : cases) {
        const std::int64_t po = order("received");
        PurchaseLineRow a;
        a.sku = "SKU-A";
        a.line_total = 1'000'000;
        a.vat_percent = 10;
        const std::int64_t line_a = add_po_line(po, a);
        PurchaseLineRow b;
        b.sku = "SKU-B";
        b.line_total = 3'000'000;
        b.vat_percent = 8;
        add_po_line(po, b);
        // The real line id is known only once the order is stored, so the placeholder is replaced
        // in a copy of the case.
        std::vector<GoodsReceiptLineSnapshot> lines = c.lines;
        for (auto& l : lines)
            if (l.po_item_id == kLineA) l.po_item_id = line_a;
        const std::string json = lines.empty() ? c.raw_json : serialize_goods_receipt_lines_json(lines);
        add_receipt(po, "2025-03-02", c.total_received_value, json);

        const auto s = summary_of(supplier);
        EXPECT_EQ(s.total_received_value, c.expected) << c.name;
        // Removes the order before the next case, since the supplier's total would otherwise add
        // up over the cases. Receipts and lines go before the order they refer to.
        exec("DELETE FROM goods_receipts; DELETE FROM purchase_order_items; DELETE FROM purchase_orders;");
    }
}

TEST_F(PayableSummaries, ReceiptsArePricedAsTheOrdersOwnFigures) {
    // Lines of no weight: an unknown receipt line takes the first line's rate
    // (8), as the order's own figures do, not 0.
    const std::int64_t po = order("received");
    PurchaseLineRow a;
    a.sku = "SKU-A";
    a.vat_percent = 8;
    const std::int64_t line_a = add_po_line(po, a);
    PurchaseLineRow b;
    b.sku = "SKU-B";
    b.vat_percent = 10;
    add_po_line(po, b);
    const std::vector<GoodsReceiptLineSnapshot> lines = {snapshot_line(999'999, "zz", 1, 0, 1'000'000),
                                                         snapshot_line(line_a, "", 1, 0, 500'000)};
    add_receipt(po, "2025-03-02", 0, serialize_goods_receipt_lines_json(lines));
    add_receipt(po, "2025-03-03", 2'000'000, "[]");
    // Every part is priced at 8: 1 000 000 on an unknown line, 500 000 matched by id, and 2 000
    // 000 from the total of the receipt with an empty list.
    EXPECT_EQ(summary_of(supplier).total_received_value, 1'080'000 + 540'000 + 2'160'000);

    // The same order built in memory and priced by the order's own function. One receipt carries
    // parsed lines and the other stored text, and the sum must match what the summary reads from
    // the database.
    PurchaseOrderBundle bundle;
    bundle.order.status = "received";
    PurchaseOrderItem ia;
    ia.id = line_a;
    ia.sku = "SKU-A";
    ia.vat_percent = 8;
    PurchaseOrderItem ib;
    // Any id other than line_a would serve, because no receipt line refers to the second order
    // line.
    ib.id = line_a + 1;
    ib.sku = "SKU-B";
    ib.vat_percent = 10;
    bundle.items = {ia, ib};
    GoodsReceipt first;
    first.lines = lines;
    GoodsReceipt second;
    second.total_received_value = 2'000'000;
    second.lines_json = "[]";
    const std::vector<GoodsReceipt> receipts = {first, second};
    EXPECT_EQ(compute_po_received_value_with_vat(bundle, receipts).received_value,
              summary_of(supplier).total_received_value);
}

TEST_F(PayableSummaries, OrderReceivedWithoutAGoodsReceipt) {
    const std::int64_t po = order("partially_received", "2025-01-20", "2025-02-20");
    PurchaseLineRow l;
    l.received_qty = 3;
    l.unit_cost = 100'000;
    l.vat_percent = 10;
    add_po_line(po, l);
    l.received_qty = 2;
    l.unit_cost = -7;  // counts as free
    add_po_line(po, l);
    // A high cost on a line with nothing received must add nothing.
    l.received_qty = 0;
    l.unit_cost = 999'999;
    add_po_line(po, l);
    // An order that has a goods receipt is valued from the receipt alone.
    const std::int64_t with_receipt = received(50'000, "2025-03-01");
    // Gives the receipted order received lines worth 100 × 100 = 10 000. If they were counted
    // beside the receipt, the total below would be too high by that amount.
    exec("UPDATE purchase_order_items SET received_qty = 100, unit_cost = 100 WHERE po_id = " +
         std::to_string(with_receipt));

    const auto s = summary_of(supplier);
    // 3 × 100 000 with VAT 10 is 330 000; the line with a negative cost adds 0 and the receipt
    // adds its 50 000.
    EXPECT_EQ(s.total_received_value, 330'000 + 50'000);
    EXPECT_EQ(s.overdue_ap, 330'000);       // due 2025-02-20
    EXPECT_EQ(s.bucket_31_60, 330'000);     // dated with the order, 46 days ago
    EXPECT_EQ(s.bucket_0_30, 50'000);
}

TEST_F(PayableSummaries, PaymentsToACancelledOrder) {
    const std::int64_t open = received(10'000'000, "2025-03-01");
    const std::int64_t cancelled = order("cancelled");
    // Of this voucher 6 000 000 counts: the 4 000 000 given to the cancelled order is taken off.
    const std::int64_t split = payment(10'000'000, "multi");
    add_allocation(split, "po", cancelled, 4'000'000);
    add_allocation(split, "po", open, 6'000'000);
    // Names the cancelled order and is allocated to it in full; it must count 0 and not reduce the
    // other voucher's share.
    const std::int64_t to_cancelled = payment(3'000'000, "po", cancelled);
    add_allocation(to_cancelled, "po", cancelled, 3'000'000);
    payment(1'000'000, "po", cancelled);  // direct, no allocation
    VoucherRow off;
    off.direction = "ap";
    off.partner_id = supplier;
    off.amount = 500'000;
    off.method = "Offset";
    add_voucher(off);
    // Back to an ordinary method, so that the voided status alone has to exclude the second
    // voucher.
    off.method = "cash";
    off.status = "voided";
    add_voucher(off);

    const auto s = summary_of(supplier);
    EXPECT_EQ(s.total_paid_ap, 6'000'000);
    // 10 000 000 received less the 6 000 000 that counts.
    EXPECT_EQ(s.outstanding_ap, 4'000'000);
}

TEST_F(PayableSummaries, VendorCredits) {
    const std::int64_t vendor = add_supplier("Hãng bảo hành");
    // The notes and credits differ from ticket to ticket, so a wrong total points to the ticket
    // that was misread.
    auto ticket = [&](const std::string& type, const std::string& status, const std::string& outcome,
                      std::int64_t credit, std::int64_t ap_credit, std::optional<std::int64_t> supplier_id,
                      std::optional<std::int64_t> vendor_id) {
        insert("INSERT INTO rma_tickets (rma_code, ticket_type, status, closure_outcome, "
               "credit_note_amount, vendor_ap_credit_amount, supplier_id, vendor_supplier_id) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
               fresh_code("RMA-V-"), type, status, outcome, credit, ap_credit, supplier_id, vendor_id);
    };
    ticket("rtv", "closed", "", 1'000, 0, supplier, std::nullopt);                      // 1 000
    ticket("rtv", "cancelled", "", 2'000, 0, supplier, std::nullopt);                   // cancelled
    ticket("warranty_repair", "closed", "vendor_ap_credit", 4'000, 300, supplier, std::nullopt);  // 300
    ticket("hot_swap", "closed", "vendor_ap_credit", 8'000, 0, supplier, std::nullopt);  // 8 000
    ticket("sales_return_defective", "closed", "vendor_ap_credit", 16'000, 0, supplier,
           std::nullopt);                                                               // 0
    ticket("warranty_repair", "closed", "repaired", 32'000, 64'000, supplier, std::nullopt);  // not vendor
    ticket("rtv", "closed", "", 128'000, 0, supplier, vendor);  // the vendor's, not the supplier's

    // 1 000 from the returned goods, 300 from the explicit AP credit that outranks its note of 4
    // 000, and 8 000 from the note of the ticket with no AP credit.
    EXPECT_EQ(summary_of(supplier).total_vendor_credits, 9'300);
    EXPECT_EQ(summary_of(vendor).total_vendor_credits, 128'000);
}

TEST_F(PayableSummaries, AgingOrderPaymentsThenPoolThenCredits) {
    // On 2025-03-07 the three receipts are 65, 34 and 6 days old, one for each bucket, so the
    // buckets show which receipt was settled.
    const std::int64_t oldest = received(1'000'000, "2025-01-01", "2025-02-01");
    const std::int64_t middle = received(1'000'000, "2025-02-01", "2025-03-07");  // due today
    const std::int64_t newest = received(1'000'000, "2025-03-01", "");
    (void)oldest;
    (void)middle;
    // Paid for the newest order: it is settled first, the older ones stay open.
    const std::int64_t p = payment(1'000'000, "multi");
    add_allocation(p, "po", newest, 1'000'000);
    // The allocation closes the newest receipt and uses up the payment. Had the money gone to the
    // oldest first, bucket_over_60 would be 0 and bucket_0_30 1 000 000.
    auto s = summary_of(supplier);
    EXPECT_EQ(s.total_paid_ap, 1'000'000);
    EXPECT_EQ(s.outstanding_ap, 2'000'000);
    EXPECT_EQ(s.bucket_0_30, 0);
    EXPECT_EQ(s.bucket_31_60, 1'000'000);
    EXPECT_EQ(s.bucket_over_60, 1'000'000);
    EXPECT_EQ(s.overdue_ap, 1'000'000);  // due today is not overdue yet

    // A vendor credit pays the oldest open receipt.
    insert("INSERT INTO rma_tickets (rma_code, ticket_type, status, credit_note_amount, supplier_id) "
           "VALUES ('RTV-1', 'rtv', 'closed', 1000000, ?1)",
           supplier);
    // The credit closes the receipt of 2025-01-01, the only overdue one, so the last bucket and
    // the overdue amount both fall to 0.
    s = summary_of(supplier);
    EXPECT_EQ(s.outstanding_ap, 1'000'000);
    EXPECT_EQ(s.bucket_over_60, 0);
    EXPECT_EQ(s.bucket_31_60, 1'000'000);
    EXPECT_EQ(s.overdue_ap, 0);

    // Without a due date an amount is never overdue, however old.
    exec("UPDATE purchase_orders SET ap_due_date = '   '");
    exec("DELETE FROM rma_tickets");
    // With the credit gone the oldest receipt is open again. A due date of spaces counts as none,
    // so it is aged but not overdue.
    s = summary_of(supplier);
    EXPECT_EQ(s.overdue_ap, 0);
    EXPECT_EQ(s.bucket_over_60, 1'000'000);
}

TEST_F(PayableSummaries, ReceiptDateFallsBackToTheOrderDate) {
    const std::int64_t po = order("received", "2024-12-01", "2025-01-01");
    // The blank receipt date gives way to the order's 2024-12-01, 96 days back; falling back to
    // today would put the amount in the first bucket. The order has no lines, so no VAT is added.
    add_receipt(po, "  ", 700'000, "[]");
    const auto s = summary_of(supplier);
    EXPECT_EQ(s.bucket_over_60, 700'000);
    EXPECT_EQ(s.overdue_ap, 700'000);
}

TEST_F(PayableSummaries, FixedNumberOfStatementsWhateverTheSuppliers) {
    // The counter lives only for one computation, so the statements that build the book are not
    // counted.
    auto count_statements = [&] {
        StatementCounter counter(shared);
        EXPECT_TRUE(compute_supplier_ap_summaries(shared));
        return counter.count();
    };
    received(100, "2025-03-01");
    const int few = count_statements();
    for (int i = 0; i < 25; ++i) {
        // Redirects the helpers, so each round adds a supplier with a receipt and a payment of its
        // own. A statement run per supplier, order or voucher would raise the second count.
        supplier = add_supplier("NCC " + std::to_string(i));
        const std::int64_t po = received(1000 + i, "2025-02-1" + std::to_string(i % 10));
        payment(10, "po", po);
    }
    EXPECT_EQ(count_statements(), few);
    // Equal counts alone would also hold for a large fixed number, so the number itself is bounded
    // too.
    EXPECT_LE(few, 8);
}

}  // namespace
}  // namespace zarem::b2b

namespace zarem::b2b {
namespace {

// One ledger of what a supplier is owed, whatever the shape of his book:
// what is owed and what he holds of ours are never both above 0, the
// orders' open amounts add up to what is owed, and a credit beyond the
// debt is his credit, not a 0 that hides it.
TEST_F(PayableSummaries, CreditBeyondTheDebtIsTheSuppliersCredit) {
    // One row of the ledger: what goes in, then the three figures expected out. In each case
    // outstanding or credit is 0, and open_on_order equals outstanding because the supplier has a
    // single order.
    struct Case {
        const char* name;
        std::int64_t received;      // one order received, VAT 0
        std::int64_t vendor_credit;  // a warranty claim closed as an AP offset
        std::int64_t paid;           // a voucher, of which `allocated` set against the order
        std::int64_t allocated;
        std::int64_t outstanding, credit, open_on_order;
    };
    const Case cases[] = {
        {"plain", 1'000'000, 0, 400'000, 400'000, 600'000, 0, 600'000},
        // A claim offset of 12.500.000 against no debt, then an order of
        // 2.231.250 received: nothing is owed and 10.268.750 is his credit.
        {"vendor credit above the debt", 2'231'250, 12'500'000, 0, 0, 0, 10'268'750, 0},
        {"vendor credit below the debt", 2'231'250, 1'000'000, 0, 0, 1'231'250, 0, 1'231'250},
        // 5.000.000 paid, 2.435.000 set against the order, the rest kept as
        // an advance.
        {"overpayment kept as an advance", 2'435'000, 0, 5'000'000, 2'435'000, 0, 2'565'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new supplier for each case keeps the books apart without deleting anything in between.
        supplier = add_supplier(std::string("NCC ") + c.name);
        const std::int64_t po = received(c.received, "2025-03-01");
        // The credit note is 0 and the amount is in the AP credit column, so the claim counts
        // through that column alone.
        if (c.vendor_credit > 0)
            insert("INSERT INTO rma_tickets (rma_code, ticket_type, status, closure_outcome, credit_note_amount, "
                   "vendor_ap_credit_amount, supplier_id) VALUES (?1, 'warranty_repair', 'closed', "
                   "'vendor_ap_credit', 0, ?2, ?3)",
                   fresh_code("RMA-C-"), c.vendor_credit, supplier);
        if (c.paid > 0) {
            // The voucher names no order itself; only its allocation does. What is not allocated,
            // 2 565 000 in the last case, stays with the supplier as credit once the order is
            // settled.
            const std::int64_t p = payment(c.paid, "multi");
            if (c.allocated > 0) add_allocation(p, "po", po, c.allocated);
        }
        const SupplierApSummary s = summary_of(supplier);
        EXPECT_EQ(s.outstanding_ap, c.outstanding);
        EXPECT_EQ(s.credit_balance, c.credit);
        EXPECT_EQ(ledger_open_on_po(s, po), c.open_on_order);
        // Summed over the whole list rather than read for one order, so a stray row for another
        // order would show up as well.
        std::int64_t open = 0;
        for (const PoLedgerOpen& o : s.open_by_po) open += o.open;
        EXPECT_EQ(open, s.outstanding_ap) << "the orders' open amounts add up to what is owed";
        // The row adds up on its face: received − paid − credits is what is
        // owed, or, below 0, the supplier's credit.
        EXPECT_EQ(s.total_received_value - s.total_paid_ap - s.total_vendor_credits, s.outstanding_ap - s.credit_balance);
    }
}

}  // namespace
}  // namespace zarem::b2b

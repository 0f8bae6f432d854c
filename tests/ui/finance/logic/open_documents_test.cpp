/*
 * Checks how orders, returns, receipts and credit summaries become the rows of an open-documents
 * list, with the expected amounts and Vietnamese texts written out in full. Small builders make
 * orders, tickets and purchase orders whose defaults count as live, so a test alters just the
 * field it is about. Sales rows combine the order's total, its payments, what was delivered and
 * the return credit. Purchase rows do the same with goods receipts. For both, the plain row
 * function keeps the input order, while the collecting one also puts rows with a debt due first.
 * Amounts are whole đồng held in 64-bit integers.
 */
#include "ui/finance/logic/open_documents.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zarem::ui::finance {
namespace {

// Both unit prices are equal, so the line carries no discount of its own. The line total covers
// the ordered quantity, not the delivered one, and leaves VAT out; the cast drops any fraction of
// a đồng.
SalesOrderItem so_line(double ordered, double delivered, std::int64_t price, std::int32_t vat = 0) {
    SalesOrderItem item;
    item.ordered_qty = ordered;
    item.delivered_qty = delivered;
    item.unit_price = item.net_unit_price = price;
    item.line_total = static_cast<std::int64_t>(ordered * static_cast<double>(price));
    item.vat_percent = vat;
    return item;
}

// Subtotal equals total, which means no order-level discount until a test sets one. The delivered
// and ordered sums on the order itself stay at their defaults, so tests without lines must fill
// them in.
SalesOrderBundle so(std::int64_t id, std::int64_t total, std::int64_t paid, std::vector<SalesOrderItem> items = {}) {
    SalesOrderBundle b;
    b.order.id = id;
    b.order.so_code = "SO-" + std::to_string(id);
    b.order.customer_id = 1;
    b.order.status = "confirmed";
    b.order.total_amount = total;
    b.order.subtotal = total;
    b.order.paid_amount = paid;
    b.items = std::move(items);
    return b;
}

// The defaults describe a ticket that counts: a return of good stock that is completed. A test
// passes a type or status only to see whether the ticket still counts.
RmaTicket sales_return(std::int64_t so_id, std::int64_t credit, std::string type = "sales_return_good",
                       std::string status = "completed") {
    RmaTicket t;
    t.so_id = so_id;
    t.credit_note_amount = credit;
    t.ticket_type = std::move(type);
    t.status = std::move(status);
    return t;
}

TEST(OpenDocuments, ReturnCreditOnlyFromLiveSalesReturns) {
    // Only the first two tickets reach the credit of order 1: 2,000,000 + 500,000 = 2,500,000. The
    // second shows that type is compared without regard to case or outer spaces, and the third
    // that a cancelled status is recognised the same way. A repair ticket, a negative credit and a
    // ticket of order 2 add nothing.
    const std::vector<RmaTicket> tickets = {
        sales_return(1, 2'000'000),
        sales_return(1, 500'000, " SALES_RETURN_DEFECTIVE "),
        sales_return(1, 700'000, "sales_return_good", " Cancelled"),
        sales_return(1, 900'000, "warranty_repair"),
        sales_return(1, -50, "sales_return_good"),
        sales_return(2, 1'000'000),
    };
    EXPECT_EQ(so_return_credit(1, tickets), 2'500'000);
    auto order = so(1, 10'000'000, 8'000'000).order;
    EXPECT_EQ(so_remaining_amount(order, tickets), 0);  // 10 − 2.5 − 8 < 0
    // With less paid the result is positive again: 10,000,000 − 2,500,000 − 1,000,000 = 6,500,000.
    // Together with the check above it shows that the remainder is floored at 0 rather than going
    // negative.
    order.paid_amount = 1'000'000;
    EXPECT_EQ(so_remaining_amount(order, tickets), 6'500'000);
}

TEST(OpenDocuments, DeliveredValueWithVat) {
    struct Case {
        const char* name;
        SalesOrderBundle order;
        std::int64_t expected;
    };
    // The line is fully delivered and would be worth 11,000,000 with VAT, so the expected 0 can
    // only come from the status, which is padded with spaces on purpose.
    auto cancelled = so(1, 11'000'000, 0, {so_line(10, 10, 1'000'000, 10)});
    cancelled.order.status = " cancelled ";
    auto discounted = so(2, 0, 0, {so_line(10, 10, 1'000'000, 10)});
    // A discount as large as the subtotal leaves no share of the line value, although all ten
    // pieces were delivered.
    discounted.order.subtotal = 10'000'000;
    discounted.order.discount_amount = 10'000'000;
    // Without lines the value has to come from the sums on the order: 1 of 3 delivered makes
    // 9,000,000 × 1/3 = 3,000,000.
    auto no_lines = so(3, 9'000'000, 0);
    no_lines.order.tot_ord = 3;
    no_lines.order.tot_del = 1;
    auto no_lines_over = no_lines;
    // Five delivered of three ordered would give 15,000,000; the share is capped at 1, which
    // leaves the total of 9,000,000.
    no_lines_over.order.tot_del = 5;
    auto no_lines_nothing_ordered = so(4, 9'000'000, 0);
    auto no_lines_nan = no_lines;
    // Every ordered comparison with NaN is false, so a plain upper and lower bound may let it
    // through. The expected 0 pins that such a sum never reaches the conversion to an integer
    // amount.
    no_lines_nan.order.tot_del = std::numeric_limits<double>::quiet_NaN();
    // VAT is applied line by line to the delivered part: 5 × 1,000,000 × 1.10 = 5,500,000, and 2 ×
    // 300,000 × 1.08 = 648,000 plus nothing for the undelivered second line.
    const std::vector<Case> cases = {
        {"half delivered with 10 % VAT", so(5, 0, 0, {so_line(10, 5, 1'000'000, 10)}), 5'500'000},
        {"two lines, one not delivered", so(6, 0, 0, {so_line(2, 2, 300'000, 8), so_line(1, 0, 50'000)}), 648'000},
        {"a negative VAT counts as none", so(7, 0, 0, {so_line(1, 1, 100'000, -5)}), 100'000},
        {"a cancelled order is worth nothing", cancelled, 0},
        {"a fully discounted order is worth nothing", discounted, 0},
        {"without lines: the delivered share of the total", no_lines, 3'000'000},
        {"without lines: at most the whole total", no_lines_over, 9'000'000},
        {"without lines and nothing ordered", no_lines_nothing_ordered, 0},
        {"without lines and a broken delivered sum", no_lines_nan, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(so_delivered_value_with_vat(c.order), c.expected) << c.name;
}

TEST(OpenDocuments, SalesOrderRowsAndTheirTexts) {
    // Fully prepaid before delivery: nothing to collect.
    auto prepaid = so(1, 100'000'000, 100'000'000, {so_line(1, 0, 100'000'000)});
    // A deposit and nothing delivered.
    auto deposit = so(2, 100'000'000, 30'000'000, {so_line(1, 0, 100'000'000)});
    // 55 delivered, 50 paid, 2 returned.
    auto delivered = so(3, 100'000'000, 50'000'000, {so_line(100, 55, 1'000'000)});
    // Delivered and unpaid, so it would make a row if it belonged to customer 1, for whom the rows
    // are requested.
    auto foreign = so(4, 100'000'000, 0, {so_line(1, 1, 100'000'000)});
    foreign.order.customer_id = 2;
    auto cancelled = so(5, 100'000'000, 0, {so_line(1, 1, 100'000'000)});
    cancelled.order.status = "Cancelled";
    const std::vector<SalesOrderBundle> orders = {prepaid, deposit, delivered, foreign, cancelled};
    // The return lowers both figures of SO-3. Due is 55 − 50 − 2 = 3 million for what was
    // delivered, and the balance is 100 − 50 − 2 = 48 million for the whole order.
    const std::vector<RmaTicket> tickets = {sales_return(3, 2'000'000)};

    const auto rows = so_open_document_rows(orders, 1, tickets);
    // An ASSERT ends the test here on a wrong count, so the indexing below never reads past the
    // end.
    ASSERT_EQ(rows.size(), 2u);
    // The last three numbers are the amount due, the amount to fill in and the balance. With
    // nothing delivered the due amount is 0, and the fill falls back to the balance of 100 − 30 =
    // 70 million.
    EXPECT_EQ(rows[0], (OpenDocumentRow{"SO-2", "Chưa giao hàng (DN: 0 đ) · Còn HĐ SO: 70.000.000 đ",
                                        "so", 2, 0, 70'000'000, 70'000'000}));
    // Here something is due, so the fill is the 3 million due and not the 48 million balance.
    EXPECT_EQ(rows[1], (OpenDocumentRow{"SO-3",
                                        "Nợ thực giao (DN): 3.000.000 đ · Đã giao: 55.000.000 đ / Còn HĐ SO: "
                                        "48.000.000 đ",
                                        "so", 3, 3'000'000, 3'000'000, 48'000'000}));
    // Due rows come first; rows of equal standing keep their order.
    const auto sorted = collect_open_so_rows(orders, 1, tickets);
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0].code, "SO-3");
    EXPECT_EQ(sorted[1].code, "SO-2");
}

// An order not yet delivered names its deposit still due as the deposit and
// its open balance as the balance, never one figure under the other's name.
TEST(OpenDocuments, UndeliveredOrderNamesItsDepositAndItsBalanceApart) {
    // The deposit paid and the total paid are separate inputs because they can disagree; the
    // fourth case depends on that.
    struct Case {
        const char* name;
        std::int64_t total, deposit_required, deposit_paid, paid;
        const char* detail;
        std::int64_t deposit_due, balance;
    };
    // Deposit due and balance fall together with a payment: 12,531,450 − 5,000,000 = 7,531,450 and
    // 41,771,500 − 5,000,000 = 36,771,500. In the fourth case the recorded deposit is 0, but
    // 4,000,000 paid on the order covers the 3,000,000 asked, so nothing of the deposit is due.
    // Without a required deposit the text leaves the deposit part out.
    const Case cases[] = {
        {"30 % deposit, nothing paid", 41'771'500, 12'531'450, 0, 0,
         "Chưa giao hàng (DN: 0 đ) · Cọc còn thiếu: 12.531.450 đ / Còn HĐ SO: 41.771.500 đ", 12'531'450, 41'771'500},
        {"deposit partly paid", 41'771'500, 12'531'450, 5'000'000, 5'000'000,
         "Chưa giao hàng (DN: 0 đ) · Cọc còn thiếu: 7.531.450 đ / Còn HĐ SO: 36.771.500 đ", 7'531'450, 36'771'500},
        {"deposit paid in full", 41'771'500, 12'531'450, 12'531'450, 12'531'450,
         "Chưa giao hàng (DN: 0 đ) · Đã đủ cọc / Còn HĐ SO: 29.240.050 đ", 0, 29'240'050},
        {"paid beyond a deposit the order has not caught up with", 10'000'000, 3'000'000, 0, 4'000'000,
         "Chưa giao hàng (DN: 0 đ) · Đã đủ cọc / Còn HĐ SO: 6.000.000 đ", 0, 6'000'000},
        {"no deposit asked", 10'000'000, 0, 0, 0, "Chưa giao hàng (DN: 0 đ) · Còn HĐ SO: 10.000.000 đ", 0,
         10'000'000},
    };
    for (const auto& c : cases) {
        // One piece ordered and none delivered keeps every case on the undelivered wording.
        auto order = so(1, c.total, c.paid, {so_line(1, 0, c.total)});
        order.order.deposit_required = c.deposit_required;
        order.order.deposit_paid = c.deposit_paid;
        const std::vector<SalesOrderBundle> orders = {order};
        const auto rows = so_open_document_rows(orders, 1, {});
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].detail, c.detail) << c.name;
        EXPECT_EQ(rows[0].deposit_due, c.deposit_due) << c.name;
        EXPECT_EQ(rows[0].balance, c.balance) << c.name;
        EXPECT_EQ(rows[0].fill_amount, c.balance) << c.name << ": \"Trả đủ\" settles the order";
    }
}

// The single item gets the id of the order times ten, so a receipt line for PO 1 must name item
// 10. Unit cost is an integer division by the ordered quantity of 10; the totals used here divide
// evenly.
PurchaseOrderBundle po(std::int64_t id, std::string status, std::int64_t total, std::int64_t paid) {
    PurchaseOrderBundle b;
    b.order.id = id;
    b.order.po_code = "PO-" + std::to_string(id);
    b.order.supplier_id = 3;
    b.order.status = std::move(status);
    b.order.total_amount = total;
    b.order.ap_paid_amount = paid;
    PurchaseOrderItem item;
    item.id = id * 10;
    item.ordered_qty = 10;
    item.unit_cost = total / 10;
    item.line_total = total;
    b.items.push_back(item);
    return b;
}

TEST(OpenDocuments, PurchaseOrderRowsAndTheirTexts) {
    auto received = po(1, "partially_received", 10'000'000, 1'000'000);
    // Four of ten pieces are received at 1,000,000 each. The debt is 4,000,000 − 1,000,000 paid =
    // 3,000,000, while the balance of the whole order is 10,000,000 − 1,000,000 = 9,000,000.
    GoodsReceipt r;
    r.po_id = 1;
    GoodsReceiptLineSnapshot line;
    line.po_item_id = 10;
    line.received_qty = 4;
    line.unit_cost = 1'000'000;
    line.line_value = 4'000'000;
    r.lines = {line};
    auto advance = po(2, "ordered", 6'000'000, 2'000'000);
    // Neither of the next two orders may give a row: a draft, recognised despite its capital and
    // trailing space, and an order whose payments equal its total.
    auto draft = po(3, "Draft ", 6'000'000, 0);
    auto settled = po(4, "ordered", 6'000'000, 6'000'000);
    // The order without a receipt stands first, so the plain rows below start with PO-2 and the
    // sorted ones have to move PO-1 ahead of it.
    const std::vector<PurchaseOrderBundle> orders = {advance, received, draft, settled};
    const ReceiptsByPo receipts = {{1, {r}}};

    const auto rows = po_open_document_rows(orders, 3, receipts);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (OpenDocumentRow{"PO-2",
                                        "Chưa nhập kho (TK 331: 0 đ) · Còn theo HĐ PO (tạm ứng): 4.000.000 đ",
                                        "po", 2, 0, 4'000'000, 4'000'000}));
    EXPECT_EQ(rows[1], (OpenDocumentRow{"PO-1",
                                        "Nợ thực nhập (TK 331): 3.000.000 đ · Đã nhập: 4.000.000 đ / Đặt PO: "
                                        "10.000.000 đ",
                                        "po", 1, 3'000'000, 3'000'000, 9'000'000}));
    const auto sorted = collect_open_po_rows(orders, 3, receipts);
    EXPECT_EQ(sorted[0].code, "PO-1");
    EXPECT_EQ(po_open_received_debt(draft, {}), 0);
}

TEST(OpenDocuments, SummarySortsAreStable) {
    // The id has no part in the sorting; it marks the starting position, so the list of ids
    // afterwards shows exactly how entries moved.
    auto ar = [](std::string name, std::int64_t overdue, std::int64_t outstanding, std::int64_t id) {
        CustomerCreditSummary s;
        s.customer_name = std::move(name);
        s.overdue_ar = overdue;
        s.outstanding_ar = outstanding;
        s.customer_id = id;
        return s;
    };
    // Z leads through its overdue amount although it owes least in total. The other four tie on
    // both amounts and fall back to the name, where the two entries called A stay in the order 2,
    // 5.
    std::vector<CustomerCreditSummary> customers = {ar("B", 0, 5, 1), ar("A", 0, 5, 2), ar("Z", 9, 1, 3),
                                                    ar("Ă", 0, 5, 4), ar("A", 0, 5, 5)};
    sort_customer_summaries(customers);
    std::vector<std::int64_t> ids;
    for (const auto& s : customers) ids.push_back(s.customer_id);
    // Byte order puts "Ă" (0xC4 0x82) after "B"; equal names keep their order.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 2, 5, 1, 4}));

    auto ap = [](std::string name, std::int64_t overdue, std::int64_t outstanding, std::int64_t id) {
        SupplierApSummary s;
        s.name = std::move(name);
        s.overdue_ap = overdue;
        s.outstanding_ap = outstanding;
        s.supplier_id = id;
        return s;
    };
    // With the same overdue amount the larger outstanding one wins, so B goes before C. A owes 99
    // but comes last because nothing of it is overdue.
    std::vector<SupplierApSummary> suppliers = {ap("C", 1, 1, 1), ap("B", 1, 9, 2), ap("A", 0, 99, 3)};
    sort_supplier_summaries(suppliers);
    ids.clear();
    for (const auto& s : suppliers) ids.push_back(s.supplier_id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 1, 3}));
}

TEST(OpenDocuments, ProfitReportSkipsCancelledAndUndispatchedNotes) {
    std::vector<DeliveryNoteWithItems> notes(4);
    notes[0].note.status = "delivered";
    notes[1].note.status = " CANCELLED";
    notes[2].note.status = "pending_dispatch";
    notes[3].note.status = "invoiced";
    // Only the last note gets this id, so finding it at index 1 shows that the two kept notes are
    // the right ones and still in their order.
    notes[3].note.id = 4;
    const auto kept = profit_report_delivery_notes(notes);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].note.id, 4);
}

}  // namespace
}  // namespace zarem::ui::finance

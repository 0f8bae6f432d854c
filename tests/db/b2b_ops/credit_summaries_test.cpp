/*
 * Checks how customer receivables are summed, settled and aged, from the pure ageing function up
 * to summaries read from a test database. The first test passes hand-made entries straight to the
 * ageing function; the fixture tests store customers, orders, notes, vouchers and tickets first,
 * then compute summaries through the shared database and compare them with figures worked out by
 * hand. Later tests use one path as the measure for another: a single customer's run against the
 * whole run, and the overdue count against the summaries. Dates are chosen around the test clock's
 * day, so moving that day shifts buckets and overdue amounts throughout. Rows must be stored
 * before the load that is meant to see them.
 */
#include "db/b2b_ops/credit_summaries.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <fmt/format.h>

#include "finance_fixture.h"
#include "export/credit_summary_export.h"
#include "export/pdf/pdf_ar_statement.h"
#include "export/receivable_rules.h"
#include "support/test_support.h"

namespace zarem::b2b {
namespace {

using test_support::DeliveryNoteRow;
using test_support::FinanceTest;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::StatementCounter;
using test_support::VoucherRow;

constexpr std::string_view kToday = "2025-03-07";  // the test clock's day

// Money is applied in steps: credit notes to their own delivery or order, receipts to the order
// they name, and what is left goes to a pool that pays the oldest entry first. Only the open
// remainder is put in an age bucket, and it also counts as overdue when its age exceeds the terms,
// so the overdue figure overlaps the buckets and is not added to them.
TEST(ReceivableAging, SettlesAndAgesOpenDeliveries) {
    // Entries in delivery order; amounts in thousands of đồng for reading.
    const ReceivableEntry older{"2025-01-21", 1, 10, 600};   // 45 days ago
    // Same value as the older entry, so only the buckets can tell which of the two was settled: an
    // open remainder here shows in 0-30, one of the older entry in 31-60.
    const ReceivableEntry newer{"2025-02-25", 2, 20, 600};   // 10 days ago
    // Over 60 days old, yet the case that uses it has terms of 200 days, which shows that the
    // over-60 bucket does not depend on being overdue.
    const ReceivableEntry oldest{"2024-12-01", 3, 30, 400};  // 96 days ago
    struct Case {
        const char* name;
        std::vector<ReceivableEntry> entries;
        // A credit note carries an optional delivery, an optional order and an amount. With both
        // ids given but matching no entry, as with 99 and 99, the amount falls to the pool.
        std::vector<ReceivableCreditNote> credit_notes;
        std::vector<OrderReceipt> order_receipts;
        // Receipts less refunds, so it can be negative. It caps what the order receipts may
        // settle: 700 named for order 20 with a net of 300 settles only 300 of that order's 600.
        std::int64_t net_receipts;
        // Days allowed after delivery. The age must be greater than the terms to be overdue, and a
        // negative value works like 0, so 10 days with -5 is overdue.
        std::int32_t terms;
        ReceivableAging expected;  // overdue, 0-30, 31-60, over 60
    };
    // Two traces. A general 700 pays the older 600 in full and 100 of the newer, leaving 500 in
    // 0-30 and nothing overdue. The same 700 named for order 20 pays the newer 600 first, and the
    // spare 100 goes to the older entry, leaving 500 in 31-60, all of it overdue at 45 days
    // against 30. The boundary cases use 5 February, which is 30 days before the clock's day, and
    // 6 January, which is 60 days before it; one day earlier falls in the next bucket.
    const Case cases[] = {
        {"nothing delivered", {}, {}, {}, 500, 30, {0, 0, 0, 0}},
        {"general receipt pays the oldest first", {older, newer}, {}, {}, 700, 30, {0, 500, 0, 0}},
        {"receipt for an order pays that order first", {older, newer}, {}, {{20, 700}}, 700, 30,
         {500, 0, 500, 0}},
        {"order receipt capped by the net receipts", {older, newer}, {}, {{20, 700}}, 300, 30,
         {600, 300, 600, 0}},
        {"refunds above receipts settle nothing", {older}, {}, {{10, 500}}, -200, 30,
         {600, 0, 600, 0}},
        {"credit note on its own delivery, even the newest", {older, newer}, {{2, std::nullopt, 600}},
         {}, 0, 30, {600, 0, 600, 0}},
        {"credit note spills to its order, then the pool", {older, newer},
         {{std::nullopt, 20, 900}}, {}, 0, 30, {300, 0, 300, 0}},
        {"unapplied credit joins the pool", {older}, {{99, 99, 200}}, {}, 100, 30, {300, 0, 300, 0}},
        {"negative terms count as none", {newer}, {}, {}, 0, -5, {600, 600, 0, 0}},
        {"over sixty days", {oldest, newer}, {}, {}, 0, 200, {0, 600, 0, 400}},
        {"unreadable date: 0-30, never overdue", {{"25/01/2025", 4, 40, 100}}, {}, {}, 0, 0,
         {0, 100, 0, 0}},
        {"short date text: 0-30, never overdue", {{"2025-1-2", 4, 40, 100}}, {}, {}, 0, 0,
         {0, 100, 0, 0}},
        {"stamp with a time part", {{" 2025-01-21 08:00:00", 5, 50, 100}}, {}, {}, 0, 30,
         {100, 0, 100, 0}},
        {"due today is not overdue", {{"2025-02-05", 6, 60, 100}}, {}, {}, 0, 30, {0, 100, 0, 0}},
        {"due yesterday is overdue", {{"2025-02-04", 7, 70, 100}}, {}, {}, 0, 30, {100, 0, 100, 0}},
        {"delivered in the future counts as today", {{"2025-04-01", 8, 80, 100}}, {}, {}, 0, 0,
         {0, 100, 0, 0}},
        {"30 and 31 days", {{"2025-02-05", 9, 90, 1}, {"2025-02-04", 10, 91, 2}}, {}, {}, 0, 99,
         {0, 1, 2, 0}},
        {"60 and 61 days", {{"2025-01-06", 11, 92, 1}, {"2025-01-05", 12, 93, 2}}, {}, {}, 0, 99,
         {0, 0, 1, 2}},
    };
    // The expectation is non-fatal and prints the case name, so one wrong case does not hide the
    // results of those after it.
    for (const auto& c : cases) {
        EXPECT_EQ(age_receivable_entries(c.entries, c.credit_notes, c.order_receipts, c.net_receipts,
                                         c.terms, kToday),
                  c.expected)
            << c.name;
    }
}

// Adds lookup and voucher shortcuts to the finance fixture, so that the tests can state a scenario
// as amounts and leave the remaining columns to the row defaults.
class CreditSummaries : public FinanceTest {
protected:
    // The result points into the vector passed in, so that vector must outlive it and must not be
    // changed meanwhile. A customer that is not listed gives null and a recorded failure.
    const CustomerCreditSummary* find(const std::vector<CustomerCreditSummary>& all,
                                      std::int64_t id) {
        for (const auto& s : all)
            if (s.customer_id == id) return &s;
        // Non-fatal, because the fatal gtest assertions need a void function. The test goes on
        // after this, so a caller that may meet a missing customer has to check for null before
        // reading.
        ADD_FAILURE() << "no summary for customer " << id;
        return nullptr;
    }
    // Runs the whole-book load and picks one customer from it, so a test using this also covers
    // the grouping by customer.
    CustomerCreditSummary summary_of(std::int64_t customer) {
        auto all = load_customer_credit_summaries_all(shared);
        EXPECT_TRUE(all) << all.error().message;
        // After a failed load a default summary is returned. The failure is already recorded
        // above, and reading the missing value is avoided.
        if (!all) return {};
        const auto* s = find(*all, customer);
        // Returned as a copy, since the vector that the pointer refers to ends with this function.
        return s ? *s : CustomerCreditSummary{};
    }
    // Stores one voucher and returns its id, which the allocation calls need. By default the money
    // is on the customer and not on an order; with the reference type "so" the id is that of the
    // order, and the direction "ar_refund" makes it money paid back.
    std::int64_t receipt(std::int64_t customer, std::int64_t amount, const std::string& ref_type = "customer",
                         std::int64_t ref_id = 0, const std::string& direction = "ar") {
        VoucherRow v;
        v.direction = direction;
        v.ref_type = ref_type;
        v.ref_id = ref_id;
        v.partner_id = customer;
        v.amount = amount;
        return add_voucher(v);
    }
};

TEST_F(CreditSummaries, CustomerWithoutOrdersKeepsLimitAndTerms) {
    const std::int64_t a = add_customer("Anh Ba", 5'000'000);
    // Run before the second customer is added, so only the first one gets 45 days.
    exec("UPDATE customers SET payment_terms_days = 45");
    // The third argument is the company name, and the summary is expected to show it instead of
    // the person's name.
    const std::int64_t b = add_customer("Chị Tư", 0, "Công ty Tư");
    auto all = load_customer_credit_summaries_all(shared);
    ASSERT_TRUE(all) << all.error().message;
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0].customer_id, b);  // newest customer first
    EXPECT_EQ((*all)[0].customer_name, "Công ty Tư");
    // Compared as a whole, so the fields left at their defaults also assert that a customer
    // without orders has no amounts, counts or ageing figures.
    CustomerCreditSummary expected;
    expected.customer_id = a;
    expected.customer_name = "Anh Ba";
    expected.credit_limit = 5'000'000;
    expected.payment_terms_days = 45;
    EXPECT_EQ((*all)[1], expected);
}

TEST_F(CreditSummaries, DeliveredValueWithVatAndFullDiscount) {
    const std::int64_t c = add_customer("Khách");
    OrderRow o;
    o.customer_id = c;
    o.so_code = "SO-A";
    o.subtotal = 1'000'000;
    // Subtotal plus 10 % VAT, which is also what the full delivery of 10 pieces at 100,000 must
    // come to.
    o.total_amount = 1'100'000;
    const std::int64_t so = add_order(o);
    LineRow l;
    l.ordered_qty = 10;
    l.line_total = 1'000'000;
    l.unit_price = 100'000;
    l.net_unit_price = 100'000;
    l.vat_percent = 10;
    const std::int64_t line = add_line(so, l);
    DeliveryNoteRow n;
    n.so_id = so;
    n.customer_id = c;
    add_note_line(add_note(n), line, 10);

    // The same row objects are reused with only the changed fields set again, so the gift order
    // keeps the customer, the subtotal and the line prices of the first one.
    o.so_code = "SO-FREE";
    o.discount_amount = 1'000'000;  // equals the subtotal: a gift
    o.total_amount = 0;
    const std::int64_t free = add_order(o);
    const std::int64_t free_line = add_line(free, l);
    // The note row must point to the new order before it is stored again, or its item would belong
    // to a note of the first order.
    n.so_id = free;
    add_note_line(add_note(n), free_line, 10);

    const auto s = summary_of(c);
    // The gift delivers 10 pieces at a line price of 100,000, yet adds nothing, because its
    // discount takes away the whole subtotal. Without the discount the sum would be twice as
    // large.
    EXPECT_EQ(s.total_delivered_value, 1'100'000);
    EXPECT_EQ(s.outstanding_ar, 1'100'000);
    EXPECT_EQ(s.total_so_value, 1'100'000);
    // An order worth nothing still counts as an open order.
    EXPECT_EQ(s.open_so_count, 2);
}

// A part delivery whose lines differ in price: the statement's order table
// reads the delivered lines, as its summary does, not a share of the total
// by quantity (9 of 10 pieces here would be 90 % of the order).
TEST_F(CreditSummaries, TheStatementOrderTableAddsUpToItsSummary) {
    const std::int64_t c = add_customer("Khách");
    OrderRow o;
    o.customer_id = c;
    o.so_code = "SO-PART";
    o.status = "partially_delivered";
    // One pump at 10,000,000 and nine valves at 100,000 make 10,900,000, and 10 % VAT brings the
    // total to 11,990,000.
    o.subtotal = 10'900'000;
    o.total_amount = 11'990'000;
    const std::int64_t so = add_order(o);
    LineRow pump;
    pump.ordered_qty = 1;
    pump.unit_price = pump.net_unit_price = pump.line_total = 10'000'000;
    // The pump's line id is not kept, because the pump is never delivered. The line must still
    // exist so that the order holds an undelivered part of a very different price.
    add_line(so, pump);
    LineRow valve;
    valve.ordered_qty = 9;
    valve.unit_price = valve.net_unit_price = 100'000;
    valve.line_total = 900'000;
    const std::int64_t valves = add_line(so, valve);
    DeliveryNoteRow n;
    n.so_id = so;
    n.customer_id = c;
    add_note_line(add_note(n), valves, 9);
    // Named on the order, so that the same 200,000 can be taken off in the customer's summary and
    // in the order's row of the statement.
    receipt(c, 200'000, "so", so);

    const CustomerCreditSummary s = summary_of(c);
    // 9 x 100,000 = 900,000, plus 10 % is 990,000. Less the receipt of 200,000 this leaves the
    // 790,000 below.
    EXPECT_EQ(s.total_delivered_value, 990'000);  // the valves with VAT
    EXPECT_EQ(s.outstanding_ar, 790'000);

    // The statement takes orders as plain input, so this one is filled by hand and has to repeat
    // what was stored: the same id, total, payment and piece counts. The id is what ties it to the
    // per-order breakdown in the summary.
    SalesOrder order;
    order.id = so;
    order.so_code = o.so_code;
    order.status = o.status;
    order.total_amount = o.total_amount;
    order.paid_amount = 200'000;
    order.tot_ord = 10;
    order.tot_del = 9;
    pdf::ArStatementPdfInput in;
    // The conversion has to carry the delivered value by order along, since the order table reads
    // its amounts from there.
    in.summary = to_export_credit_summary(s);
    in.customer.id = c;
    in.orders = {order};
    test::TempDataDir dir;
    const auto p = pdf::build_ar_statement_payload(in, dir.root(), "", {});
    // Fatal, because the checks below read the first element.
    ASSERT_EQ(p.orders.size(), 1u);
    EXPECT_EQ(p.summary.total_delivered_value_fmt, "990.000");
    EXPECT_EQ(p.orders[0].delivered_amount_fmt, "990.000");
    EXPECT_EQ(p.summary.outstanding_ar_fmt, "790.000");
    EXPECT_EQ(p.orders[0].remaining_amount_fmt, "790.000");

    // Without the breakdown (figures made elsewhere) the share by quantity stays.
    in.summary.delivered_value_by_order.reset();
    // With no breakdown the value is the total times the share of pieces: 11,990,000 x 9 / 10 =
    // 10,791,000, far from the 990,000 of the delivered lines.
    EXPECT_EQ(sales_order_delivered_value(in.summary, order), 10'791'000);
    // A cancelled order delivers nothing whatever the breakdown says.
    in.summary = to_export_credit_summary(s);
    // The breakdown has just been restored and still holds 990,000 for this order, so the zero
    // comes from the status alone.
    order.status = "cancelled";
    EXPECT_EQ(sales_order_delivered_value(in.summary, order), 0);
}

TEST_F(CreditSummaries, WhichNotesCountAndWhichAreInvoiced) {
    const std::int64_t c = add_customer("Khách");
    auto [so, first] = delivered_order(c, 100'000, "2025-03-01");
    (void)first;
    // Only one order exists at this point, so the lowest id is its line. Taken after the later
    // orders it would still be this one, as long as ids grow.
    const std::int64_t line = query_int("SELECT MIN(id) FROM sales_order_items");
    struct NoteCase {
        std::string status, einvoice_no;
    };
    // The list separates status from invoice number: a cancelled note with a number counts
    // nowhere, "invoiced" counts as invoiced without a number, a delivered note with a padded
    // number counts too, and a number made of spaces is no number.
    for (const NoteCase& nc : {NoteCase{"pending_dispatch", ""}, NoteCase{"cancelled", "HD1"},
                               NoteCase{"invoiced", ""}, NoteCase{"delivered", "  HD2 "},
                               NoteCase{"delivered", "   "}}) {
        DeliveryNoteRow n;
        n.so_id = so;
        n.customer_id = c;
        n.status = nc.status;
        n.einvoice_no = nc.einvoice_no;
        // Each note delivers one piece of the same line, worth 100,000 like the first note, so the
        // totals below show directly how many notes were counted.
        add_note_line(add_note(n), line, 1);
    }
    // Lines of a cancelled order and lines without quantity count nowhere.
    auto [cancelled_so, cancelled_dn] = delivered_order(c, 900'000, "2025-03-01");
    // The order is cancelled after its note was stored, so the 900,000 must be dropped because of
    // the order's status and not because a delivery is absent.
    exec("UPDATE sales_orders SET status = 'cancelled' WHERE id = " + std::to_string(cancelled_so));
    (void)cancelled_dn;
    auto [so2, dn2] = delivered_order(c, 50'000, "2025-03-01");
    // A quantity this small is treated as none. The order itself stays valid, so its 50,000
    // appears in the order total but not in the delivered value.
    exec("UPDATE delivery_note_items SET delivered_qty = 1e-10 WHERE dn_id = " + std::to_string(dn2));
    (void)so2;

    const auto s = summary_of(c);
    // The first note, "invoiced", the note with an invoice number and the plain one.
    EXPECT_EQ(s.total_delivered_value, 400'000);
    // Two notes of 100,000: the one with the status "invoiced" and the one numbered HD2.
    EXPECT_EQ(s.total_invoiced_value, 200'000);
    // 100,000 of the first order plus 50,000 of the last one. The cancelled 900,000 is left out.
    EXPECT_EQ(s.total_so_value, 150'000);
}

// The paid figure never shows below zero, while the amount owed still takes the full difference:
// 1,000,000 delivered, 500,000 received and 700,000 refunded gives 0 paid and 1,200,000 owed.
TEST_F(CreditSummaries, ReceiptsRefundsAndCreditNotes) {
    struct Case {
        const char* name;
        // The first line of amounts is what the case stores, the second what the summary must
        // show. The extra order is never delivered, so it adds to the order value and the backlog
        // only.
        std::int64_t delivered, ordered_extra, receipts, refunds, credit;
        std::int64_t paid, outstanding, backlog, advance, excess;
    };
    // Advance and excess differ in their measure. With 1,200,000 paid and 1,000,000 delivered the
    // advance is 200,000; it is also an excess when nothing more is ordered, but with another
    // 500,000 on order the payment stays below the 1,500,000 ordered, so the excess is 0.
    const Case cases[] = {
        {"refunds above receipts raise what is owed", 1'000'000, 0, 500'000, 700'000, 0, 0,
         1'200'000, 0, 0, 0},
        {"paid beyond delivery", 1'000'000, 0, 1'200'000, 0, 0, 1'200'000, 0, 0, 200'000, 200'000},
        {"paid beyond delivery with more ordered", 1'000'000, 500'000, 1'200'000, 0, 0, 1'200'000,
         0, 500'000, 200'000, 0},
        {"credit notes settle too", 1'000'000, 0, 300'000, 0, 200'000, 300'000, 500'000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A customer of its own per case keeps the cases apart, since they share one database.
        const std::int64_t customer = add_customer(c.name);
        auto [so, dn] = delivered_order(customer, c.delivered, "2025-03-01");
        (void)dn;
        if (c.ordered_extra > 0) {
            OrderRow o;
            o.so_code = fresh_code("SO-X-");
            o.customer_id = customer;
            o.total_amount = c.ordered_extra;
            add_order(o);
        }
        if (c.receipts) receipt(customer, c.receipts);
        // The refund names the order while the receipt names only the customer. Both must meet in
        // the same customer figure.
        if (c.refunds) receipt(customer, c.refunds, "so", so, "ar_refund");
        if (c.credit) add_credit_note(so, customer, c.credit);
        // Vouchers that do not move money count nowhere.
        VoucherRow off;
        off.partner_id = customer;
        off.amount = 77'777;
        off.method = "OFFSET";
        add_voucher(off);
        // The method goes back to one that counts, so the second voucher can be excluded only by
        // its padded, capitalised "Voided".
        off.method = "cash";
        off.status = " Voided ";
        add_voucher(off);

        const auto s = summary_of(customer);
        EXPECT_EQ(s.total_paid_ar, c.paid) << c.name;
        EXPECT_EQ(s.total_credit_notes, c.credit) << c.name;
        EXPECT_EQ(s.outstanding_ar, c.outstanding) << c.name;
        EXPECT_EQ(s.undelivered_so_backlog, c.backlog) << c.name;
        EXPECT_EQ(s.customer_advance_credit, c.advance) << c.name;
        EXPECT_EQ(s.excess_over_orders, c.excess) << c.name;
    }
}

TEST_F(CreditSummaries, AgingFromTheDatabase) {
    const std::int64_t c = add_customer("Khách");
    // Placed after the customer is stored, since the statement changes only rows that exist.
    exec("UPDATE customers SET payment_terms_days = 30");
    auto [old_so, old_dn] = delivered_order(c, 600'000, "2025-01-21");
    auto [new_so, new_dn] = delivered_order(c, 600'000, "2025-02-25");
    (void)old_so;
    (void)old_dn;
    (void)new_dn;

    // A general receipt settles the older delivery first.
    const std::int64_t general = receipt(c, 700'000);
    auto s = summary_of(c);
    EXPECT_EQ(s.outstanding_ar, 500'000);
    // 700,000 covers the older 600,000 and 100,000 of the newer delivery. The 500,000 left is 10
    // days old and within the 30 days of terms.
    EXPECT_EQ(s.bucket_0_30, 500'000);
    EXPECT_EQ(s.bucket_31_60, 0);
    EXPECT_EQ(s.overdue_ar, 0);

    // The same money allocated to the newer order settles that one.
    add_allocation(general, "so", new_so, 700'000);
    // Loaded again, because the earlier summary is a copy that does not see the new allocation.
    s = summary_of(c);
    // The total owed is the same as before. Only its place changes: the newer order takes 600,000,
    // the spare 100,000 goes to the older one, and 500,000 stays open there at 45 days.
    EXPECT_EQ(s.outstanding_ar, 500'000);
    EXPECT_EQ(s.bucket_0_30, 0);
    EXPECT_EQ(s.bucket_31_60, 500'000);
    EXPECT_EQ(s.overdue_ar, 500'000);
}

// Which vouchers count, and which count for an order, as the stored texts
// tell it (trimmed, any case): each case gives a customer an old and a new
// delivery of 600,000 and 200,000 of money in one form. Money for the new
// order settles it first, other money the old delivery, money that does not
// count neither; the one-customer run, which finds the unallocated vouchers
// another way, gives the same figures.
TEST_F(CreditSummaries, VoucherTextsDecideWhatCountsAndForWhichOrder) {
    // Names the delivery that the counted 200,000 must settle. Both stands for an even split, and
    // Nothing for money that does not count or is not there.
    enum class Settles { NewOrder, Oldest, Nothing, Both };
    struct Case {
        const char* name;
        // Stores the case's money once its customer and both orders exist, since their ids are not
        // known when the table is written.
        std::function<void(std::int64_t customer, std::int64_t old_so, std::int64_t new_so)> money;
        Settles settles;
        std::int64_t paid;
    };
    // The defaults describe money that counts: posted, by bank transfer, 200,000, incoming. A case
    // changes only the text it is about, so a different result can be traced to that text.
    auto voucher = [&](std::int64_t customer, std::int64_t ref_id, const std::string& ref_type,
                       const std::string& status = "posted", const std::string& method = "bank_transfer",
                       std::int64_t amount = 200'000, const std::string& direction = "ar") {
        VoucherRow v;
        v.partner_id = customer;
        v.ref_id = ref_id;
        v.ref_type = ref_type;
        v.status = status;
        v.method = method;
        v.amount = amount;
        v.direction = direction;
        return add_voucher(v);
    };
    const std::vector<Case> cases = {
        {"named on the order", [&](auto c, auto, auto n) { voucher(c, n, "so"); }, Settles::NewOrder, 200'000},
        {"order reference padded and in capitals", [&](auto c, auto, auto n) { voucher(c, n, " SO "); },
         Settles::NewOrder, 200'000},
        {"long order reference in mixed case", [&](auto c, auto, auto n) { voucher(c, n, "Sales_Order"); },
         Settles::NewOrder, 200'000},
        {"long order reference", [&](auto c, auto, auto n) { voucher(c, n, "sales_order"); }, Settles::NewOrder,
         200'000},
        {"not an order reference", [&](auto c, auto, auto n) { voucher(c, n, "sales order"); }, Settles::Oldest,
         200'000},
        {"on the customer", [&](auto c, auto, auto) { voucher(c, 0, "customer"); }, Settles::Oldest, 200'000},
        {"voided in capitals", [&](auto c, auto, auto n) { voucher(c, n, "so", "VOIDED"); }, Settles::Nothing, 0},
        {"voided padded", [&](auto c, auto, auto n) { voucher(c, n, "so", " voided "); }, Settles::Nothing, 0},
        {"posted in mixed case", [&](auto c, auto, auto n) { voucher(c, n, "so", "Posted"); }, Settles::NewOrder,
         200'000},
        {"cash in mixed case", [&](auto c, auto, auto n) { voucher(c, n, "so", "posted", "Cash"); },
         Settles::NewOrder, 200'000},
        {"an offset in capitals", [&](auto c, auto, auto n) { voucher(c, n, "so", "posted", "OFFSET"); },
         Settles::Nothing, 0},
        {"a credit-note offset", [&](auto c, auto, auto n) { voucher(c, n, "so", "posted", "cn_offset"); },
         Settles::Nothing, 0},
        {"allocated to the order, padded reference",
         [&](auto c, auto, auto n) { add_allocation(voucher(c, 0, "multi"), " so ", n, 200'000); },
         Settles::NewOrder, 200'000},
        {"named on the old order but allocated to the new",
         [&](auto c, auto o, auto n) { add_allocation(voucher(c, o, "so"), "SO", n, 200'000); },
         Settles::NewOrder, 200'000},
        {"allocated across both orders",
         [&](auto c, auto o, auto n) {
             // Half of the voucher goes to each order, so 500,000 stays open on both. If the
             // allocations were ignored, the whole 200,000 would go to the old delivery.
             const std::int64_t v = voucher(c, 0, "multi");
             add_allocation(v, "so", o, 100'000);
             add_allocation(v, "so", n, 100'000);
         },
         Settles::Both, 200'000},
        {"a voided voucher's allocation",
         [&](auto c, auto, auto n) { add_allocation(voucher(c, 0, "multi", "Voided"), "so", n, 200'000); },
         Settles::Nothing, 0},
        {"a refund named on the order takes from the money, not from the order",
         [&](auto c, auto, auto n) {
             voucher(c, 0, "customer", "posted", "bank_transfer", 300'000);
             // The refund lowers the net receipts from 300,000 to 200,000, but takes nothing from
             // the new order. The remaining general money therefore settles the old delivery and
             // leaves 400,000 open there.
             voucher(c, n, " SO ", "posted", "bank_transfer", 100'000, "ar_refund");
         },
         Settles::Oldest, 200'000},
        {"a refund of part of the money sent for the order",
         [&](auto c, auto, auto n) {
             voucher(c, n, "so", "posted", "bank_transfer", 300'000);
             // The new order has 300,000 named for it, but the net receipts are only 200,000. The
             // cap leaves 400,000 open on the new delivery, and nothing is left over for the old
             // one.
             voucher(c, n, "Sales_Order", "posted", "cash", 100'000, "ar_refund");
         },
         Settles::NewOrder, 200'000},
        {"no payment at all", [](auto, auto, auto) {}, Settles::Nothing, 0},
    };
    struct Made {
        // Points into the table of cases, which must not be changed or moved before the checks
        // below have run.
        const Case* c;
        std::int64_t customer;
    };
    std::vector<Made> made;
    for (const auto& c : cases) {
        const std::int64_t customer = add_customer(c.name);
        auto [old_so, old_dn] = delivered_order(customer, 600'000, "2025-01-21");
        auto [new_so, new_dn] = delivered_order(customer, 600'000, "2025-02-25");
        (void)old_dn;
        (void)new_dn;
        c.money(customer, old_so, new_so);
        made.push_back({&c, customer});
    }
    // Run once after the loop, so that it reaches all the customers just made. At 30 days of terms
    // the old delivery, 45 days old, is overdue and the new one, 10 days old, is not.
    exec("UPDATE customers SET payment_terms_days = 30");

    // One load covers all the cases, so money that leaked from one customer to another would also
    // show here.
    auto all = load_customer_credit_summaries_all(shared);
    ASSERT_TRUE(all) << all.error().message;
    for (const auto& [c, customer] : made) {
        // (old delivery still open, new delivery still open)
        const auto [old_open, new_open] = [&]() -> std::pair<std::int64_t, std::int64_t> {
            switch (c->settles) {
                case Settles::NewOrder: return {600'000, 400'000};
                case Settles::Oldest: return {400'000, 600'000};
                case Settles::Both: return {500'000, 500'000};
                // Leaves the switch for the return below it, which is the result with both
                // deliveries fully open.
                case Settles::Nothing: break;
            }
            return {600'000, 600'000};
        }();
        const auto* s = find(*all, customer);
        ASSERT_NE(s, nullptr) << c->name;
        EXPECT_EQ(s->total_paid_ar, c->paid) << c->name;
        // Checked together with the two buckets below. The total alone would be the same whichever
        // delivery the money had settled.
        EXPECT_EQ(s->outstanding_ar, old_open + new_open) << c->name;
        EXPECT_EQ(s->bucket_31_60, old_open) << c->name;
        EXPECT_EQ(s->bucket_0_30, new_open) << c->name;
        EXPECT_EQ(s->overdue_ar, old_open) << c->name;
        // No owner is given, to match the load above, which covers all orders. The whole summary
        // is compared, not only the fields checked by hand.
        auto one = compute_customer_credit_summary(shared, customer, std::nullopt);
        ASSERT_TRUE(one) << one.error().message;
        EXPECT_EQ(*one, std::optional<CustomerCreditSummary>(*s)) << c->name;
    }
    auto overdue = count_overdue_customers(shared, std::nullopt);
    ASSERT_TRUE(overdue) << overdue.error().message;
    // The old delivery keeps at least 400,000 open in the four outcomes, so each customer made
    // here has an overdue amount.
    EXPECT_EQ(*overdue, static_cast<std::int64_t>(made.size())) << "every case leaves the old delivery open";
}

// Money not set against an order settles the deliveries in the order of
// their stored date texts (then note), whatever order they were entered
// in: a date with a leading space sorts first though it is the latest.
TEST_F(CreditSummaries, GeneralMoneySettlesByStoredDateTextNotByEntry) {
    const std::int64_t c = add_customer("Khách");
    // Stored out of date order on purpose. Settling by entry would take the 500,000 from this
    // delivery, and settling by calendar date would take it all from the January one.
    auto [new_so, new_dn] = delivered_order(c, 600'000, "2025-02-25");
    auto [old_so, old_dn] = delivered_order(c, 900'000, "2025-01-21");
    auto [spaced_so, spaced_dn] = delivered_order(c, 300'000, " 2025-02-26");
    (void)new_so, (void)new_dn, (void)old_so, (void)old_dn, (void)spaced_so, (void)spaced_dn;
    receipt(c, 500'000);
    // The spaced note takes 300,000, the old one the other 200,000.
    auto all = load_customer_credit_summaries_all(shared);
    ASSERT_TRUE(all) << all.error().message;
    const auto* s = find(*all, c);
    ASSERT_NE(s, nullptr);
    // 1,800,000 delivered less 500,000. This holds for any order of settling, so it is the buckets
    // below that prove which deliveries were paid.
    EXPECT_EQ(s->outstanding_ar, 1'300'000);
    // 900,000 less the 200,000 that remained after the spaced note was paid. The February delivery
    // is not reached and keeps its 600,000 in 0-30.
    EXPECT_EQ(s->bucket_31_60, 700'000);
    EXPECT_EQ(s->bucket_0_30, 600'000);
    auto one = compute_customer_credit_summary(shared, c, std::nullopt);
    ASSERT_TRUE(one) << one.error().message;
    EXPECT_EQ(*one, std::optional<CustomerCreditSummary>(*s));
}

TEST_F(CreditSummaries, CreditNoteSettlesItsOwnDeliveryFirst) {
    const std::int64_t c = add_customer("Khách");
    auto [so1, dn1] = delivered_order(c, 400'000, "2024-12-20");
    auto [so2, dn2] = delivered_order(c, 400'000, "2025-03-01");
    (void)so1;
    (void)dn1;
    // The ticket names the newer delivery. As general money the same 400,000 would have paid the
    // December one, 77 days old, and left the March one open.
    add_ticket("sales_return_good", "received", so2, dn2, c, 400'000);
    const auto s = summary_of(c);
    EXPECT_EQ(s.total_credit_notes, 400'000);
    EXPECT_EQ(s.outstanding_ar, 400'000);
    EXPECT_EQ(s.bucket_over_60, 400'000);  // the old delivery stays open
    EXPECT_EQ(s.bucket_0_30, 0);
}

TEST_F(CreditSummaries, OwnerSeesEveryCustomerButOnlyOwnOrders) {
    const std::int64_t a = add_customer("A");
    const std::int64_t b = add_customer("B");
    // The stored creator is padded and in capitals while the test asks for a padded lower-case id,
    // so the match has to trim both sides and ignore case.
    auto [own, own_dn] = delivered_order(a, 1'000'000, "2025-03-01", 0, " U-7 ");
    auto [other, other_dn] = delivered_order(a, 3'000'000, "2025-03-01", 0, "u-9");
    auto [via_quote, via_quote_dn] = delivered_order(a, 200'000, "2025-03-01");
    // This order was stored without a creator and belongs to the seller only through its quote.
    exec("UPDATE sales_orders SET quote_id = " + std::to_string(add_quote("BG-1", "u-7")) +
         " WHERE id = " + std::to_string(via_quote));
    delivered_order(b, 5'000'000, "2025-03-01", 0, "u-9");
    (void)own_dn;
    (void)other_dn;
    (void)via_quote_dn;

    const std::int64_t shared_receipt = receipt(a, 900'000, "multi");
    // For the seller only this 300,000 of the shared receipt counts; the 600,000 below belongs to
    // another seller's order.
    add_allocation(shared_receipt, "so", own, 300'000);
    add_allocation(shared_receipt, "so", other, 600'000);
    receipt(a, 50'000, "so", other);      // direct on another's order
    receipt(a, 20'000, "so", via_quote);  // direct on an own order
    // Money tied to no order has no seller, so it appears in the manager's figures and not in the
    // seller's.
    receipt(a, 10'000);                   // an advance on no order
    receipt(a, 5'000, "so", own, "ar_refund");
    add_ticket("sales_return_good", "received", own, std::nullopt, a, 40'000);
    add_ticket("sales_return_good", "received", other, std::nullopt, a, 70'000);
    // A ticket without an order is assigned by its own creator, which is why two of them differ
    // only in that id.
    add_ticket("sales_return_good", "received", std::nullopt, std::nullopt, a, 8'000, "u-7");
    add_ticket("sales_return_good", "received", std::nullopt, std::nullopt, a, 9'000, "u-9");

    auto mine = load_customer_credit_summaries_for_role(shared, UserRole::Sales, "  u-7 ");
    ASSERT_TRUE(mine) << mine.error().message;
    // Both customers are listed although the second has no order of this seller.
    ASSERT_EQ(mine->size(), 2u);
    const auto* sa = find(*mine, a);
    const auto* sb = find(*mine, b);
    ASSERT_TRUE(sa && sb);
    // 1,000,000 of the seller's own order plus 200,000 through the quote.
    EXPECT_EQ(sa->total_so_value, 1'200'000);
    EXPECT_EQ(sa->total_delivered_value, 1'200'000);
    EXPECT_EQ(sa->total_paid_ar, 315'000);       // 300 000 + 20 000 - 5 000
    EXPECT_EQ(sa->total_credit_notes, 48'000);   // own order's and own unlinked ticket
    // 1,200,000 delivered less 315,000 paid and 48,000 in credit notes.
    EXPECT_EQ(sa->outstanding_ar, 837'000);
    // The fields not named keep their defaults, so the other seller's 5,000,000 must not show in
    // any of them.
    EXPECT_EQ(*sb, (CustomerCreditSummary{.customer_id = b, .customer_name = "B"}));

    auto everyone = load_customer_credit_summaries_for_role(shared, UserRole::Manager, "u-7");
    ASSERT_TRUE(everyone);
    EXPECT_EQ(find(*everyone, a)->total_so_value, 4'200'000);
    // 900,000 + 50,000 + 20,000 + 10,000 received, less the refund of 5,000. The user id passed
    // for a manager does not narrow the result.
    EXPECT_EQ(find(*everyone, a)->total_paid_ar, 975'000);

    // A Sales session without a user id sees nobody's receivables.
    auto blank = load_customer_credit_summaries_for_role(shared, UserRole::Sales, "   ");
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
}

// One customer's run must give exactly that customer's entry of the whole
// run, for every owner form, on a book where documents of several
// customers and sellers mix: shared receipts allocated across orders,
// receipts and refunds with and without an order, voided and offset
// vouchers, credit notes with and without an order, several delivery
// dates, a cancelled order and a customer with nothing at all.
TEST_F(CreditSummaries, OneCustomerEqualsItsEntryOfTheWholeRun) {
    exec("UPDATE customers SET payment_terms_days = 30");
    const std::int64_t a = add_customer("A", 2'000'000, "Công ty A");
    const std::int64_t b = add_customer("B", 500'000);
    const std::int64_t c = add_customer("C");
    const std::int64_t empty = add_customer("Không có gì", 9'000);
    // Gives this customer terms of its own, so a run that mixed up the customers' terms could be
    // noticed.
    exec("UPDATE customers SET payment_terms_days = 15 WHERE id = " + std::to_string(b));

    auto [a1, a1_dn] = delivered_order(a, 1'000'000, "2024-12-20", 10, "u-7");
    auto [a2, a2_dn] = delivered_order(a, 3'000'000, "2025-02-25", 0, "u-9");
    auto [a3, a3_dn] = delivered_order(a, 200'000, "2025-03-01");
    exec("UPDATE sales_orders SET quote_id = " + std::to_string(add_quote("BG-1", "u-7")) +
         " WHERE id = " + std::to_string(a3));
    auto [b1, b1_dn] = delivered_order(b, 700'000, "2025-01-10", 8, " U-7 ");
    auto [b2, b2_dn] = delivered_order(b, 900'000, "2025-02-01", 0, "u-9");
    auto [c1, c1_dn] = delivered_order(c, 400'000, "2025-01-05", 0, "u-9");
    auto [cancelled, cancelled_dn] = delivered_order(c, 5'000'000, "2025-01-05", 0, "u-7");
    exec("UPDATE sales_orders SET status = 'cancelled' WHERE id = " + std::to_string(cancelled));
    OrderRow open;
    open.so_code = fresh_code("SO-O-");
    open.customer_id = b;
    open.status = "confirmed";
    open.total_amount = 1'250'000;
    open.created_by_id = "u-7";
    add_order(open);
    (void)a1_dn;
    (void)a3_dn;
    (void)b2_dn;
    (void)c1_dn;
    (void)cancelled_dn;

    const std::int64_t shared_a = receipt(a, 1'100'000, "multi");
    add_allocation(shared_a, "so", a1, 400'000);
    add_allocation(shared_a, "so", a2, 700'000);
    const std::int64_t shared_b = receipt(b, 600'000, "multi");
    add_allocation(shared_b, "so", b1, 350'000);
    // Written in capitals beside the lower-case one above, so both runs must read the reference
    // type in the same way.
    add_allocation(shared_b, "SO", b2, 250'000);
    receipt(a, 90'000, "so", a3);
    receipt(a, 15'000, "so", a1, "ar_refund");
    receipt(b, 30'000);
    receipt(b, 120'000, "so", b2);
    receipt(c, 80'000, "so", c1);
    // Money named for a cancelled order: its delivery is left out, so the two runs must agree on
    // what becomes of the receipt.
    receipt(c, 60'000, "so", cancelled);
    VoucherRow voided;
    voided.partner_id = a;
    voided.ref_type = "so";
    voided.ref_id = a2;
    voided.amount = 999'000;
    voided.status = "voided";
    add_voucher(voided);
    // A copy of the voided voucher that is posted again but paid by offset, so here the method is
    // the reason not to count it.
    VoucherRow offset = voided;
    offset.partner_id = b;
    offset.ref_id = b1;
    offset.status = "posted";
    offset.method = "cn_offset";
    add_voucher(offset);
    // The tickets vary in type, status and link to an order or note. No figure is stated for them
    // here; the test asks only that both runs treat them alike.
    add_ticket("sales_return_good", "received", a1, a1_dn, a, 40'000);
    add_ticket("sales_return_defective", "received", b2, std::nullopt, b, 70'000);
    add_ticket("sales_return_good", "received", std::nullopt, std::nullopt, b, 8'000, "u-7");
    add_ticket("sales_return_good", "cancelled", c1, std::nullopt, c, 9'000);
    add_ticket("warranty_repair", "received", c1, std::nullopt, c, 11'000);

    // No owner at all means all orders, which is different from a blank owner. The list also has
    // an id in another spelling and one that owns nothing.
    const std::optional<std::string_view> owners[] = {std::nullopt, "u-7", " U-9 ", "u-nobody", "  "};
    for (const auto& owner : owners) {
        const std::string label = owner ? "owner '" + std::string(*owner) + "'" : "no owner";
        auto whole = compute_customer_credit_summaries(shared, owner);
        ASSERT_TRUE(whole) << whole.error().message;
        // The last id is none of the customers made above, so the single run must answer with an
        // empty optional and not with an error or a zero summary.
        for (const std::int64_t id : {a, b, c, empty, std::int64_t{987'654}}) {
            // Stays empty when the whole run does not list the customer, so being absent is
            // compared as well as the figures.
            std::optional<CustomerCreditSummary> expected;
            for (const auto& s : *whole)
                if (s.customer_id == id) expected = s;
            auto one = compute_customer_credit_summary(shared, id, owner);
            ASSERT_TRUE(one) << one.error().message;
            EXPECT_EQ(*one, expected) << label << ", customer " << id;
        }
    }
    // The figures are not all zero, so the comparison above compares something.
    auto a_all = compute_customer_credit_summary(shared, a, std::nullopt);
    // Checks two levels: that the call succeeded and that it found the customer. Both are needed
    // before the figures can be read.
    ASSERT_TRUE(a_all && *a_all);
    EXPECT_GT((*a_all)->outstanding_ar, 0);
    // The December order of 1,000,000 has only 400,000 allocated and a 40,000 credit note against
    // it, and the shared receipt is fully allocated, so part of it stays open at 77 days.
    EXPECT_GT((*a_all)->bucket_over_60, 0);

    // The role form: Sales by its own id, every other role all orders.
    auto sales = load_customer_credit_summary_for_role(shared, a, UserRole::Sales, "u-7");
    auto sales_whole = load_customer_credit_summaries_for_role(shared, UserRole::Sales, "u-7");
    auto manager = load_customer_credit_summary_for_role(shared, a, UserRole::Manager, "u-7");
    ASSERT_TRUE(sales && sales_whole && manager);
    ASSERT_TRUE(*sales && *manager);
    // The pointer is used unchecked, since the assertions above cover the loads but not the
    // lookup. Customers without own orders are still listed for a seller.
    EXPECT_EQ(**sales, *find(*sales_whole, a));
    EXPECT_EQ(**manager, **a_all);
    auto blank = load_customer_credit_summary_for_role(shared, a, UserRole::Sales, " ");
    ASSERT_TRUE(blank);
    EXPECT_FALSE(*blank) << "a Sales session without an id sees no receivable";
}

// The count settles in full only the customers whose figures leave it open;
// every other one is decided from its sums. On random books (notes on both
// sides of their due date, odd date texts, money set against orders and
// notes, refunds above the receipts, a note worth less than nothing) the
// count equals the customers whose summary shows an overdue amount.
TEST_F(CreditSummaries, OverdueCountEqualsTheSummariesOverdueCustomers) {
    std::mt19937 rng;
    // Gives a number from 0 to n - 1, so n must be above zero. Each call advances the generator,
    // so adding or removing one changes the rest of the book built from that seed.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::vector<std::string> owners{"u-7", " U-7", "u-8", ""};
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        // Seeded anew for each book, so a failing seed does not depend on how many numbers the
        // earlier books used.
        rng.seed(seed);
        // Empties the tables from the referring rows to the rows they refer to, allocations before
        // vouchers and items before notes, with customers last.
        exec("DELETE FROM payment_allocations; DELETE FROM payment_records; DELETE FROM rma_tickets; "
             "DELETE FROM delivery_note_items; DELETE FROM delivery_notes; DELETE FROM sales_order_items; "
             "DELETE FROM sales_orders; DELETE FROM customers");
        std::vector<std::int64_t> customers;
        for (int i = 0; i < 12; ++i) {
            customers.push_back(add_customer(fmt::format("Khách {}", i)));
            // Terms of 0, 7, 30 or -5 days; the negative one has to count as none in the sums that
            // decide the count as well as in the summaries.
            exec(fmt::format("UPDATE customers SET payment_terms_days = {} WHERE id = {}",
                             std::vector<int>{0, 7, 30, -5}[static_cast<std::size_t>(pick(4))], customers.back()));
        }
        for (const std::int64_t customer : customers) {
            // Order and note id of each delivery, kept so that later payments and tickets can
            // refer to documents that exist.
            std::vector<std::pair<std::int64_t, std::int64_t>> docs;
            const int orders = pick(5);
            for (int o = 0; o < orders; ++o) {
                // Around the clock's day, now and then stored oddly.
                std::string date = fmt::format("2025-{:02}-{:02}", 1 + pick(3), 1 + pick(28));
                switch (pick(10)) {
                    case 0: date = " " + date; break;
                    case 1: date += "T08:00:00"; break;
                    // Has the shape of a date but is no day of the calendar, unlike the empty text
                    // below, which has no date form at all.
                    case 2: date = "2025-02-30"; break;
                    case 3: date = ""; break;
                    default: break;
                }
                // About one delivery in fifteen is worth less than nothing, which can lower a
                // customer's sums while another delivery is still open.
                const std::int64_t value = pick(15) == 0 ? -200'000 : 100'000 * (1 + pick(10));
                docs.push_back(delivered_order(customer, value, date, pick(2) ? 10 : 0, owners[pick(4)]));
            }
            const int payments = pick(5);
            for (int p = 0; p < payments; ++p) {
                const std::int64_t amount = 50'000 * (1 + pick(20));
                // The check for an empty list comes first, because a pick from zero documents
                // would divide by zero.
                if (!docs.empty() && pick(2)) {
                    const auto& [so, dn] = docs[static_cast<std::size_t>(pick(static_cast<int>(docs.size())))];
                    if (pick(3) == 0) {
                        const std::int64_t v = receipt(customer, amount, "multi");
                        // Only half is set against the order, so one voucher brings both directed
                        // money and a loose remainder for the oldest deliveries.
                        add_allocation(v, "so", so, amount / 2);
                    } else {
                        receipt(customer, amount, "so", so, pick(6) == 0 ? "ar_refund" : "ar");
                    }
                    if (pick(4) == 0)
                        add_ticket("sales_return_good", "received", so, pick(2) ? std::optional(dn) : std::nullopt,
                                   customer, 30'000 * (1 + pick(10)));
                } else {
                    receipt(customer, amount, "customer", 0, pick(4) == 0 ? "ar_refund" : "ar");
                }
            }
            // A credit note without order or delivery, which can also reach a customer with no
            // deliveries at all.
            if (pick(8) == 0) add_ticket("sales_return_defective", "received", std::nullopt, std::nullopt, customer, 90'000);
        }
        const std::optional<std::string_view> runs[] = {std::nullopt, "u-7", "u-8", "  "};
        for (const auto& owner : runs) {
            const std::string label = fmt::format("seed {} owner '{}'", seed, owner ? *owner : "(none)");
            auto summaries = compute_customer_credit_summaries(shared, owner);
            auto counted = count_overdue_customers(shared, owner);
            ASSERT_TRUE(summaries && counted) << label;
            // The full summaries serve as the measure: the count is right when it equals the
            // number of customers with an overdue amount above zero for the same owner.
            std::int64_t want = 0;
            for (const auto& c : *summaries)
                if (c.overdue_ar > 0) ++want;
            EXPECT_EQ(*counted, want) << label;
        }
    }
    // The role form: Sales by its own id, every other role all orders.
    auto sales = count_overdue_customers_for_role(shared, UserRole::Sales, "u-7");
    auto sales_direct = count_overdue_customers(shared, "u-7");
    auto blank = count_overdue_customers_for_role(shared, UserRole::Sales, " ");
    auto accountant = count_overdue_customers_for_role(shared, UserRole::Accountant, "u-7");
    auto all = count_overdue_customers(shared, std::nullopt);
    ASSERT_TRUE(sales && sales_direct && blank && accountant && all);
    EXPECT_EQ(*sales, *sales_direct);
    EXPECT_EQ(*blank, 0) << "a Sales session without an id sees no receivable";
    // The user id given with this role is ignored, so the result is the count over all orders.
    EXPECT_EQ(*accountant, *all);
}

TEST_F(CreditSummaries, FixedNumberOfStatementsWhateverTheCustomers) {
    // The counter is created after the rows are stored and read before it ends, so it covers the
    // summary run and not the inserts around it.
    auto count_statements = [&](std::optional<std::string_view> owner) {
        StatementCounter counter(shared);
        auto r = compute_customer_credit_summaries(shared, owner);
        EXPECT_TRUE(r) << r.error().message;
        return counter.count();
    };
    const std::int64_t first = add_customer("Một");
    // One delivery exists before the first measurement, so the base count comes from a run that
    // has something to sum up and not from an empty book.
    delivered_order(first, 100, "2025-03-01");
    const int few = count_statements(std::nullopt);
    const int few_owned = count_statements("u-7");
    for (int i = 0; i < 30; ++i) {
        const std::int64_t c = add_customer("Khách " + std::to_string(i));
        // The remainder keeps the day between 1 and 9, so the fixed "0" before it always gives a
        // two-digit day.
        auto [so, dn] = delivered_order(c, 1000 + i, "2025-02-0" + std::to_string(1 + i % 9));
        (void)dn;
        receipt(c, 500, "so", so);
        add_credit_note(so, c, 10);
    }
    // A query per customer, order or receipt would add at least 30 statements here. The owner form
    // is measured apart, since it may need a different number.
    EXPECT_EQ(count_statements(std::nullopt), few);
    EXPECT_EQ(count_statements("u-7"), few_owned);
    // Equality alone would accept any constant, so this also limits the number itself. A change
    // that needs another statement may have to raise it.
    EXPECT_LE(few, 7);
}

}  // namespace
}  // namespace zarem::b2b

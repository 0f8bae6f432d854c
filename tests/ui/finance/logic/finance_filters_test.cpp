/*
 * Exercises the filters behind the finance lists: customer debts, supplier debts, e-invoice notes,
 * and the open or payable orders of one customer or supplier. A row has to pass both a code, such
 * as WithDebt, and a free-text search; the e-invoice list adds two date bounds. Searches ignore
 * case, accents and extra blanks. For customer and supplier lists there is also a path over
 * prepared search rows, which must agree with the plain one. Results keep the order of the list
 * they were taken from.
 */
#include "ui/finance/logic/finance_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarem::ui::finance {
namespace {

// Leaves the amounts, counts and limit at their defaults, so a test sets just the field it is
// about.
CustomerCreditSummary ar(std::int64_t id, std::string name) {
    CustomerCreditSummary s;
    s.customer_id = id;
    s.customer_name = std::move(name);
    return s;
}

TEST(FinanceFilters, ArCodes) {
    struct Case {
        const char* name;
        CustomerCreditSummary summary;
        ArAgingFilter filter;
        bool expected;
    };
    // Builds a fresh summary for each case and lets the lambda change that one, so no case sees
    // the values of another.
    auto with = [](auto change) {
        CustomerCreditSummary s = ar(1, "Khách");
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"no debt but a confirmed order", with([](auto& s) { s.open_so_count = 1; }), ArAgingFilter::WithDebt, true},
        {"no debt and no open order", with([](auto&) {}), ArAgingFilter::WithDebt, false},
        {"outstanding 1 counts as debt", with([](auto& s) { s.outstanding_ar = 1; }), ArAgingFilter::WithDebt, true},
        {"overdue", with([](auto& s) { s.overdue_ar = 5; }), ArAgingFilter::Overdue, true},
        {"not overdue", with([](auto& s) { s.outstanding_ar = 5; }), ArAgingFilter::Overdue, false},
        {"over its limit", with([](auto& s) {
             s.credit_limit = 100'000'000;
             s.outstanding_ar = 120'000'000;
         }),
         ArAgingFilter::OverLimit, true},
        {"at its limit", with([](auto& s) {
             s.credit_limit = 100'000'000;
             s.outstanding_ar = 100'000'000;
         }),
         ArAgingFilter::OverLimit, false},
        {"no limit is never over it", with([](auto& s) { s.outstanding_ar = 999'000'000; }), ArAgingFilter::OverLimit,
         false},
        {"an advance alone is a refundable balance", with([](auto& s) { s.customer_advance_credit = 1; }),
         ArAgingFilter::RefundBalance, true},
        {"excess over orders", with([](auto& s) { s.excess_over_orders = 3; }), ArAgingFilter::RefundBalance, true},
        {"nothing to refund", with([](auto& s) { s.outstanding_ar = 3; }), ArAgingFilter::RefundBalance, false},
        {"every customer", with([](auto&) {}), ArAgingFilter::All, true},
    };
    // The search is empty and no customer record is given, so the filter code alone decides. The
    // limit test is strict: 120 million against a limit of 100 million is over, exactly 100
    // million is not.
    for (const auto& c : cases)
        EXPECT_EQ(matches_ar_filter(c.summary, nullptr, c.filter, ""), c.expected) << c.name;
}

TEST(FinanceFilters, ArSearchLooksAtTheCustomerRecordOnlyWhenPresent) {
    CustomerCreditSummary s = ar(7, "Công ty Ánh Dương");
    Customer c;
    c.id = 7;
    c.name = "Anh Ba";
    c.company_name = "Công ty Ánh Dương";
    c.tax_code = "0312345678";
    c.phone = "0909 111 222";
    EXPECT_TRUE(matches_ar_filter(s, nullptr, ArAgingFilter::All, "anh duong"));
    // Both sides are folded before comparing: "  ANH   DUONG " loses its outer blanks, its inner
    // run shrinks to one, and it then matches "Ánh Dương".
    EXPECT_TRUE(matches_ar_filter(s, nullptr, ArAgingFilter::All, "  ANH   DUONG "));
    // The summary itself holds no tax code, so without the customer record the same search finds
    // nothing.
    EXPECT_FALSE(matches_ar_filter(s, nullptr, ArAgingFilter::All, "0312345678"));
    EXPECT_TRUE(matches_ar_filter(s, &c, ArAgingFilter::All, "0312345678"));
    EXPECT_TRUE(matches_ar_filter(s, &c, ArAgingFilter::All, "0909"));
    EXPECT_TRUE(matches_ar_filter(s, &c, ArAgingFilter::All, "ba"));

    const std::vector<CustomerCreditSummary> list = {s, ar(8, "Khác")};
    // Keyed by customer id. Customer 8 has no entry, so that row can be searched through its
    // summary alone.
    CustomersById map = {{7, c}};
    auto refs = filter_ar_summaries(list, map, ArAgingFilter::All, "0312345678");
    ASSERT_EQ(refs.size(), 1u);
    // Comparing addresses shows that the result refers to elements of list instead of copies, so
    // list must outlive refs and must not be resized while they are in use.
    EXPECT_EQ(&refs[0].get(), &list[0]);
    EXPECT_EQ(filter_ar_summaries_copy(list, {}, ArAgingFilter::All, "0312345678").size(), 0u);
    EXPECT_EQ(filter_ar_summaries_copy(list, map, ArAgingFilter::All, "").size(), 2u);
}

TEST(FinanceFilters, PreparedSearchGivesTheSameRows) {
    std::vector<CustomerCreditSummary> list = {ar(1, "Công ty Ánh Dương"), ar(2, "Đại Phát"), ar(3, "Minh Long"),
                                               ar(4, "DAI PHAT 2")};
    list[1].outstanding_ar = 5;
    list[3].overdue_ar = 2;
    Customer c;
    c.id = 3;
    c.name = "Anh Dũng";
    c.tax_code = "0312345678";
    CustomersById map = {{3, c}};
    // Preparation comes after the amounts are set and reads both the list and the customer map.
    // The rows belong to this list; a change to its order or names would call for preparing them
    // again.
    const auto prepared = prepare_ar_search_rows(list, map);
    for (ArAgingFilter filter : {ArAgingFilter::All, ArAgingFilter::WithDebt, ArAgingFilter::Overdue}) {
        for (const char* q : {"", "dai phat", "anh", "0312345678", "anh dung", "Đại", "không có"}) {
            auto plain = filter_ar_summaries(list, map, filter, q);
            auto fast = filter_ar_summaries(list, prepared, filter, q);
            // The sizes must agree before the loop indexes both results, hence ASSERT. The test
            // does not spell out which rows match, just that both paths return the same elements
            // in the same order for every filter and query.
            ASSERT_EQ(plain.size(), fast.size()) << q;
            for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(&plain[i].get(), &fast[i].get()) << q;
        }
    }
    std::vector<SupplierApSummary> suppliers(3);
    suppliers[0].name = "Hưng Thịnh";
    suppliers[1].bank_account_no = "19033445566";
    suppliers[2].payment_terms = "30 ngày";
    // Each supplier has a different field filled, so name, account number and payment terms are
    // each reached by a query. Here the sizes of the results are compared, not the rows
    // themselves.
    const auto ap_prepared = prepare_ap_search_rows(suppliers);
    for (const char* q : {"", "hung", "190334", "ngay", "x"})
        EXPECT_EQ(filter_ap_summaries(suppliers, ApAgingFilter::All, q).size(),
                  filter_ap_summaries(suppliers, ap_prepared, ApAgingFilter::All, q).size())
            << q;
}

TEST(FinanceFilters, ApCodesAndSearch) {
    SupplierApSummary s;
    s.name = "Thiết bị Hưng Thịnh";
    s.company_name = "CTY HƯNG THỊNH";
    s.payment_terms = "Công nợ 30 ngày";
    s.bank_account_no = "19033445566";
    EXPECT_FALSE(matches_ap_filter(s, ApAgingFilter::WithDebt, ""));
    // An open purchase order counts as debt even while nothing is owed, just as a confirmed order
    // does for customers.
    s.open_po_count = 1;
    EXPECT_TRUE(matches_ap_filter(s, ApAgingFilter::WithDebt, ""));
    EXPECT_FALSE(matches_ap_filter(s, ApAgingFilter::Overdue, ""));
    s.overdue_ap = 1;
    EXPECT_TRUE(matches_ap_filter(s, ApAgingFilter::Overdue, ""));
    EXPECT_TRUE(matches_ap_filter(s, ApAgingFilter::All, "19033445566"));
    EXPECT_TRUE(matches_ap_filter(s, ApAgingFilter::All, "hung thinh"));
    EXPECT_TRUE(matches_ap_filter(s, ApAgingFilter::All, "30 ngay"));
    EXPECT_FALSE(matches_ap_filter(s, ApAgingFilter::All, "minh"));
}

// Lines are pairs of delivered and returned quantity. The default is one line with 2 delivered and
// 0 returned; an empty list has to be passed explicitly to get a note without lines.
DeliveryNoteWithItems dn(std::int64_t id, std::string status, std::string date,
                         std::vector<std::pair<double, double>> lines = {{2, 0}}) {
    DeliveryNoteWithItems n;
    n.note.id = id;
    n.note.dn_code = "DN-" + std::to_string(id);
    n.note.so_code = "SO-" + std::to_string(id);
    n.note.customer_name = "Khách " + std::to_string(id);
    n.note.status = std::move(status);
    n.note.delivery_date = std::move(date);
    for (auto [delivered, returned] : lines) {
        DeliveryNoteItem item;
        item.delivered_qty = delivered;
        item.returned_qty = returned;
        n.items.push_back(item);
    }
    return n;
}

TEST(FinanceFilters, DeliveryNoteTests) {
    // Either sign is enough: the status, read without regard to case or outer blanks, or an
    // invoice number while the status is still "delivered".
    EXPECT_TRUE(dn_is_invoiced(dn(1, " Invoiced ", "").note));
    auto numbered = dn(2, "delivered", "");
    numbered.note.einvoice_no = " 0000123 ";
    EXPECT_TRUE(dn_is_invoiced(numbered.note));
    EXPECT_FALSE(dn_is_invoiced(dn(3, "delivered", "").note));

    // A return slightly above the delivered amount, 1.0000001 against 1, still counts as full. In
    // the next check half a unit is left on the second line, and that keeps the whole note from
    // counting.
    EXPECT_TRUE(dn_fully_returned(dn(4, "delivered", "", {{2, 2}, {1, 1.0000001}})));
    EXPECT_FALSE(dn_fully_returned(dn(5, "delivered", "", {{2, 2}, {1, 0.5}})));
    EXPECT_FALSE(dn_fully_returned(dn(6, "delivered", "", {})));  // no lines: not returned
}

TEST(FinanceFilters, EinvoiceCodesDatesAndSearch) {
    auto invoiced = dn(1, "delivered", "2025-03-05");
    invoiced.note.einvoice_no = "0000123";
    const auto returned = dn(2, "delivered", "2025-03-05", {{3, 3}});
    // Uncut, this text would sort after "2025-03-05" and fall outside a range that ends on that
    // same day.
    const auto waiting = dn(3, "delivered", "2025-03-05T08:00:00");
    const auto cancelled = dn(4, "  Cancelled ", "2025-03-05");
    const auto pending = dn(5, "PENDING_DISPATCH", "2025-03-05");
    const auto undated = dn(6, "delivered", "");
    struct Case {
        const char* name;
        // A reference, so the notes declared above must stay alive as long as the table; they do,
        // being locals of the same test.
        const DeliveryNoteWithItems& row;
        EinvoiceListFilter filter;
        // Bounds are compared as text, and an empty one is open. A text sorts before any longer
        // text that begins with it, so "2025-03" comes before "2025-03-05": as from bound it lets
        // the note in, as to bound it shuts it out.
        const char* from;
        const char* to;
        const char* search;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"awaiting hides an invoiced note", invoiced, kEinvoiceAwaiting, "", "", "", false},
        {"invoiced shows it", invoiced, kEinvoiceInvoiced, "", "", "", true},
        {"awaiting hides a fully returned note", returned, kEinvoiceAwaiting, "", "", "", false},
        {"every note shows a fully returned note", returned, kEinvoiceAll, "", "", "", true},
        {"any other code means awaiting", waiting, 7, "", "", "", true},
        {"a cancelled note never shows", cancelled, kEinvoiceAll, "", "", "", false},
        {"a note waiting for dispatch never shows", pending, kEinvoiceAll, "", "", "", false},
        {"a time suffix is cut at ten bytes", waiting, kEinvoiceAll, "2025-03-05", "2025-03-05", "", true},
        {"before the from bound", waiting, kEinvoiceAll, "2025-03-06", "", "", false},
        {"after the to bound", waiting, kEinvoiceAll, "", "2025-03-04", "", false},
        {"a blank delivery date passes both bounds", undated, kEinvoiceAll, "2025-03-06", "2025-03-07", "", true},
        {"a month as from bound compares as text", waiting, kEinvoiceAll, "2025-03", "", "", true},
        {"a month as to bound ends the month before", waiting, kEinvoiceAll, "", "2025-03", "", false},
        {"search by e-invoice number", invoiced, kEinvoiceAll, "", "", "0000123", true},
        {"search by customer", waiting, kEinvoiceAll, "", "", "khach 3", true},
        {"search that misses", waiting, kEinvoiceAll, "", "", "khach 9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches_einvoice_filter(c.row, c.filter, c.from, c.to, c.search), c.expected) << c.name;

    const std::vector<DeliveryNoteWithItems> rows = {invoiced, returned, waiting, cancelled};
    // Four rows go in and three come out: the cancelled note is dropped even under the widest
    // filter.
    EXPECT_EQ(filter_einvoice_rows(rows, kEinvoiceAll, "", "", "").size(), 3u);
    auto picked = select_delivery_notes_by_id(rows, {3, 1});
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].note.id, 1);  // list order, not the order of the selection
    EXPECT_EQ(picked[1].note.id, 3);
}

TEST(FinanceFilters, DateNormalisation) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"5/3/2025", "2025-03-05"},  {"05-03-2025", "2025-03-05"}, {"5.3.2025", "2025-03-05"},
        {"2025/3/5", "2025-03-05"},  {"2025-03-05", "2025-03-05"}, {"  2025.03.05 ", "2025-03-05"},
        {"", ""},                    {"   ", ""},                   {" 2025-03 ", "2025-03"},
        {"không phải ngày", "không phải ngày"},
    };
    // With the year last, the day comes first, so "5/3/2025" is 5 March. Padding matters because
    // the bounds are compared as text, where "2025-3-5" would sort after "2025-03-05". Text that
    // is no full date is passed on trimmed but otherwise unchanged.
    for (const auto& c : cases) EXPECT_EQ(normalize_date_filter_text(c.input), c.expected) << c.input;
}

TEST(FinanceFilters, OpenSalesOrdersOfCustomer) {
    // The customer is optional; an order without one belongs to nobody and must not turn up for
    // customer 5.
    auto order = [](std::int64_t id, std::optional<std::int64_t> customer, std::string status) {
        SalesOrderBundle b;
        b.order.id = id;
        b.order.customer_id = customer;
        b.order.status = std::move(status);
        return b;
    };
    // Order 2 shows that case is ignored when cancelled orders are dropped, and order 6 that a
    // delivered order still counts as open.
    const std::vector<SalesOrderBundle> orders = {order(1, 5, "confirmed"), order(2, 5, "CANCELLED"),
                                                  order(3, 6, "confirmed"), order(4, std::nullopt, "confirmed"),
                                                  order(5, 5, "cancelled "), order(6, 5, "delivered")};
    std::vector<std::int64_t> ids;
    for (const auto& b : open_sales_orders_of_customer(orders, 5)) ids.push_back(b.order.id);
    // "cancelled " with a trailing blank is compared untrimmed, as stored.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 5, 6}));
}

TEST(FinanceFilters, PayablePurchaseOrdersOfSupplier) {
    // Every order starts with supplier 9; the one meant for another supplier is changed
    // afterwards.
    auto po = [](std::int64_t id, std::string status, std::int64_t total, std::int64_t paid) {
        PurchaseOrderBundle b;
        b.order.id = id;
        b.order.supplier_id = 9;
        b.order.status = std::move(status);
        b.order.total_amount = total;
        b.order.ap_paid_amount = paid;
        // One unit at the full price, so the lines add up to total_amount and the two can't
        // disagree about what was ordered.
        PurchaseOrderItem item;
        item.id = id * 10;
        item.ordered_qty = 1;
        item.unit_cost = total;
        item.line_total = total;
        b.items.push_back(item);
        return b;
    };
    auto paid_up = po(1, "ordered", 10'000'000, 10'000'000);
    auto paid_up_with_more_received = po(2, "ordered", 10'000'000, 10'000'000);
    // The trailing blank and capital do not hide the draft status: the order is left out although
    // 5.000.000 is unpaid.
    auto draft = po(3, "Draft ", 5'000'000, 0);
    auto open = po(4, "partially_received", 5'000'000, 1'000'000);
    auto other = po(5, "ordered", 5'000'000, 0);
    other.order.supplier_id = 10;
    GoodsReceipt r;
    r.po_id = 2;
    // 12.000.000 received less 10.000.000 paid leaves 2.000.000 to pay, so order 2 is listed,
    // while order 1, with the same total and payment but no receipt, is settled.
    r.total_received_value = 12'000'000;  // more arrived than was ordered
    ReceiptsByPo receipts = {{2, {r}}};
    const std::vector<PurchaseOrderBundle> orders = {paid_up, paid_up_with_more_received, draft, open, other};
    std::vector<std::int64_t> ids;
    // Order 4 qualifies without any receipt, with 5.000.000 - 1.000.000 = 4.000.000 still open on
    // the ordered total.
    for (const auto& b : payable_purchase_orders_of_supplier(orders, 9, receipts)) ids.push_back(b.order.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 4}));
}

}  // namespace
}  // namespace zarem::ui::finance

/*
 * Checks how delivery notes become e-invoice profit rows, summary cards, status badges, permitted
 * actions and export groups. The helpers build orders and notes that are tied together by ids: a
 * note points to its order through so_id, and a note line to an order line through so_item_id.
 * Orders are indexed first, then each note is priced against that index, and the rows feed the
 * totals and the cards. Status and export tests take, besides the notes, a set of note ids that
 * need an adjustment. Money is in whole đồng, and quantities are doubles.
 */
#include "ui/finance/logic/einvoice_profit.h"

#include <gtest/gtest.h>

namespace zarem::ui::finance {
namespace {

// Sets unit_price and net_unit_price to the same value, so these lines carry no discount of their
// own; a discount enters through the order instead.
SalesOrderItem so_line(std::int64_t id, double ordered, std::int64_t price, std::int32_t vat) {
    SalesOrderItem l;
    l.id = id;
    l.ordered_qty = ordered;
    l.unit_price = price;
    l.net_unit_price = price;
    // The cast drops any fraction. The quantities used here are whole, so 10 × 100.000 gives
    // exactly 1.000.000.
    l.line_total = static_cast<std::int64_t>(ordered * static_cast<double>(price));
    l.vat_percent = vat;
    return l;
}

SalesOrderBundle order(std::int64_t id, std::string code, std::vector<SalesOrderItem> items,
                       std::int64_t discount = 0) {
    SalesOrderBundle o;
    o.order.id = id;
    o.order.so_code = std::move(code);
    o.order.subtotal = 0;
    // Summing has to come before items is moved into the bundle below, since the moved-from vector
    // can no longer be relied on for its lines.
    for (const auto& l : items) o.order.subtotal += l.line_total;
    o.order.discount_amount = discount;
    o.items = std::move(items);
    return o;
}

// The first argument is the id of an order line, not of the delivery line. An id that no order
// line has, such as 99, gives a line with a cost but no selling price.
DeliveryNoteItem dn_line(std::int64_t so_item, double delivered, double returned, std::int64_t cost) {
    DeliveryNoteItem l;
    l.so_item_id = so_item;
    l.delivered_qty = delivered;
    l.returned_qty = returned;
    l.actual_unit_cost = cost;
    return l;
}

// Codes derive from the ids, so note(1, 2, ...) is DN-1 of SO-2. The defaults describe a delivered
// note without an invoice number, which is what the tests treat as waiting for its invoice.
DeliveryNoteWithItems note(std::int64_t id, std::int64_t so_id, std::vector<DeliveryNoteItem> items,
                           std::string status = "delivered", std::string einvoice_no = "") {
    DeliveryNoteWithItems n;
    n.note.id = id;
    n.note.so_id = so_id;
    n.note.dn_code = "DN-" + std::to_string(id);
    n.note.so_code = "SO-" + std::to_string(so_id);
    n.note.status = std::move(status);
    n.note.einvoice_no = std::move(einvoice_no);
    n.note.delivery_date = "2025-03-05";
    n.items = std::move(items);
    return n;
}

TEST(EinvoiceProfit, RowFigures) {
    // SO 1: 10 × 100.000 at 10 %, 2 × 50.000 at 0 %, 1 × 80.000 at -5 %.
    // SO 2: the discount swallows the whole subtotal.
    const std::vector<SalesOrderBundle> orders = {
        order(1, "SO-1", {so_line(11, 10, 100000, 10), so_line(12, 2, 50000, 0), so_line(13, 1, 80000, -5)}),
        order(2, "SO-2", {so_line(21, 1, 500000, 10)}, 500000)};
    // SO 1 has a subtotal of 1.180.000 and no discount, so its lines keep their full price. SO 2
    // has 500.000 less 500.000, which leaves no revenue to share among its lines.
    const EinvoiceOrderIndex index = build_einvoice_order_index(orders);
    struct Case {
        const char* name;
        DeliveryNoteWithItems note;
        std::int64_t revenue, vat, cogs, profit;
        double margin;
    };
    const std::vector<Case> cases = {
        {"net of returns, share of the line total", note(1, 1, {dn_line(11, 4, 1, 70000)}), 300000, 30000, 210000,
         90000, 30.0},
        {"fully returned adds nothing", note(2, 1, {dn_line(11, 2, 2, 70000)}), 0, 0, 0, 0, 0.0},
        {"fully discounted order: cost only", note(3, 2, {dn_line(21, 1, 0, 300000)}), 0, 0, 300000, -300000, 0.0},
        {"missing order line adds cost only", note(4, 1, {dn_line(99, 2, 0, 1000)}), 0, 0, 2000, -2000, 0.0},
        {"cost halves round away from zero", note(5, 1, {dn_line(99, 1.5, 0, 3), dn_line(99, 0.5, 0, 5)}), 0, 0,
         5 + 3, -8, 0.0},
        {"a rate below 1 gives no VAT", note(6, 1, {dn_line(12, 1, 0, 0), dn_line(13, 1, 0, 0)}), 130000, 0, 0,
         130000, 100.0},
        {"a negative cost counts as 0", note(7, 1, {dn_line(12, 1, 0, -9000)}), 50000, 0, 0, 50000, 100.0},
    };
    for (const auto& c : cases) {
        // First case: 4 delivered less 1 returned is 3, so revenue is 3 × 100.000 = 300.000, VAT
        // 30.000, cost 3 × 70.000 = 210.000, profit 90.000 and margin 30 %. In the rounding case
        // each line is rounded by itself, 4,5 to 5 and 2,5 to 3, giving 8; rounding the sum would
        // give 7.
        const EinvoiceProfitRow r = einvoice_profit_row(c.note, index);
        EXPECT_EQ(r.revenue, c.revenue) << c.name;
        EXPECT_EQ(r.vat_amount, c.vat) << c.name;
        // Gross is derived from the two expected figures, so the table needs no column of its own
        // for it.
        EXPECT_EQ(r.gross_amount, c.revenue + c.vat) << c.name;
        EXPECT_EQ(r.cogs, c.cogs) << c.name;
        EXPECT_EQ(r.gross_profit, c.profit) << c.name;
        EXPECT_DOUBLE_EQ(r.margin_percent, c.margin) << c.name;
    }

    // The fully returned note is listed under "Tất cả" but not while waiting.
    std::vector<DeliveryNoteWithItems> notes;
    for (const auto& c : cases) notes.push_back(c.note);
    EXPECT_EQ(einvoice_profit_rows(notes, kEinvoiceAll, "", "", "", index).size(), cases.size());
    const auto waiting = einvoice_profit_rows(notes, kEinvoiceAwaiting, "", "", "", index);
    EXPECT_EQ(waiting.size(), cases.size() - 1);
    for (const auto& r : waiting) EXPECT_NE(r.note->note.id, 2);
}

TEST(EinvoiceProfit, CardsTotalsAndPayableSign) {
    // The rows are filled by hand, so the sums are tested apart from the pricing of notes.
    // margin_percent is left unset in both, because the total margin must come from the summed
    // figures and not from the margins of the rows.
    std::vector<EinvoiceProfitRow> rows(2);
    rows[0].revenue = 1000000;
    rows[0].vat_amount = 100000;
    rows[0].gross_amount = 1100000;
    rows[0].cogs = 1300000;
    rows[0].gross_profit = -300000;
    rows[1].revenue = 500000;
    rows[1].vat_amount = 40000;
    rows[1].gross_amount = 540000;
    rows[1].cogs = 100000;
    rows[1].gross_profit = 400000;
    const EinvoiceProfitTotals t = einvoice_profit_totals(rows);
    EXPECT_EQ(t.vat_amount, 140000);
    // Profit is -300.000 + 400.000 = 100.000 on a revenue of 1.500.000, about 6,67 %. The card
    // further down shows it as 6,7% with a decimal comma.
    EXPECT_NEAR(t.margin_percent, 100000.0 / 1500000.0 * 100, 1e-9);

    struct Case {
        std::int64_t output, input;
        const char* payable;
    };
    // Payable is output less input VAT from the report: 150.000 - 100.000 reads "+50.000", the
    // reverse "-50.000", and equal amounts a bare "0". The filtered VAT of 140.000 comes from the
    // rows instead and stays the same in each case.
    for (const Case& c : std::vector<Case>{{150000, 100000, "+50.000"}, {100001, 100000, "+1"},
                                           {100000, 150000, "-50.000"}, {100000, 100000, "0"}}) {
        const auto cards = einvoice_kpi_cards(t, ProfitReportData{c.output, c.input, 7000});
        EXPECT_EQ(cards[1].hint, "Đã có HĐ NCC: 7.000 đ · VAT lọc: 140.000 đ · Nộp: " + std::string(c.payable) + " đ")
            << c.payable;
    }
    const auto cards = einvoice_kpi_cards(t, ProfitReportData{10, 20, 0});
    EXPECT_EQ(cards[0].value, "1.500.000 đ");
    EXPECT_EQ(cards[0].hint, "2 phiếu xuất giao · Gồm VAT: 1.640.000 đ");
    EXPECT_EQ(cards[1].value, "10 / 20 đ");
    EXPECT_EQ(cards[2].value, "1.400.000 đ");
    EXPECT_EQ(cards[3].value, "100.000 đ");
    EXPECT_EQ(cards[3].hint, "Biên lãi gộp thực: 6,7% (chưa VAT)");
    EXPECT_EQ(cards[3].tone, BadgeTone::Success);

    // -300.000 + 200.000 = -100.000, so the profit card changes its tone from Success to Danger.
    rows[1].gross_profit = 200000;  // the sum turns negative
    EXPECT_EQ(einvoice_kpi_cards(einvoice_profit_totals(rows), {})[3].tone, BadgeTone::Danger);
    // Without revenue the margin reads 0.0 %, whatever the cost.
    const auto none = einvoice_kpi_cards(einvoice_profit_totals(std::vector<EinvoiceProfitRow>{{nullptr, 0, 0, 0, 500, -500, 0}}), {});
    EXPECT_EQ(none[3].hint, "Biên lãi gộp thực: 0,0% (chưa VAT)");
    EXPECT_EQ(none[3].tone, BadgeTone::Danger);
}

TEST(EinvoiceProfit, StatusBadgesAndActionsByRole) {
    // Only note 3 is listed here. The flag comes from this set of ids, so the other notes expect
    // no adjustment.
    const std::set<std::int64_t> adjust = {3};
    auto invoiced_by_status = note(2, 1, {dn_line(1, 1, 0, 0)}, "invoiced", "  ");
    auto invoiced_with_date = note(4, 1, {dn_line(1, 1, 0, 0)}, "delivered", " 0000123 ");
    invoiced_with_date.note.einvoice_date = "2025-03-09";
    struct Case {
        const char* name;
        DeliveryNoteWithItems note;
        std::string badge;
        BadgeTone tone;
        bool adjustment;
        std::string date_line;
    };
    const std::vector<Case> cases = {
        {"waiting", note(1, 1, {dn_line(1, 2, 0, 0)}), "Chờ xuất HĐĐT", BadgeTone::Warning, false, ""},
        {"invoiced by status, blank number", invoiced_by_status, "Đã xuất HĐĐT", BadgeTone::Success, false,
         "Ngày HĐ: —"},
        {"invoiced with a live return", note(3, 1, {dn_line(1, 2, 1, 0)}, "delivered", "0000777"), "HĐĐT: 0000777",
         BadgeTone::Danger, true, "Ngày HĐ: —"},
        {"invoiced with its date", invoiced_with_date, "HĐĐT: 0000123", BadgeTone::Success, false, "Ngày HĐ: 09/03/2025"},
        {"fully returned", note(5, 1, {dn_line(1, 2, 2, 0)}), "Đã hoàn trả 100%", BadgeTone::Neutral, false, ""},
    };
    for (const auto& c : cases) {
        // A blank invoice number falls back to the general badge text, and a missing date shows as
        // a dash. Notes that are not invoiced have no date line at all.
        const EinvoiceRowStatus s = einvoice_row_status(c.note, adjust);
        EXPECT_EQ(s.badge, c.badge) << c.name;
        EXPECT_EQ(s.tone, c.tone) << c.name;
        EXPECT_EQ(s.needs_adjustment, c.adjustment) << c.name;
        EXPECT_EQ(s.date_line, c.date_line) << c.name;
    }

    // These pick cases by position, so inserting or reordering entries in the table above changes
    // which status the action checks receive.
    const auto waiting = einvoice_row_status(cases[0].note, adjust);
    const auto invoiced = einvoice_row_status(cases[1].note, adjust);
    const auto returned = einvoice_row_status(cases[4].note, adjust);
    // Fully returned and invoiced at once: the invoiced badge wins over the returned one, and that
    // is what keeps unlocking possible below.
    auto returned_invoiced = note(6, 1, {dn_line(1, 2, 2, 0)}, "invoiced");
    const auto returned_after = einvoice_row_status(returned_invoiced, adjust);
    EXPECT_EQ(returned_after.badge, "Đã xuất HĐĐT");

    struct ActionCase {
        UserRole role;
        EinvoiceRowStatus status;
        bool export_button, highlighted, record, unlock;
    };
    const std::vector<ActionCase> actions = {
        {UserRole::Manager, waiting, true, true, true, false},
        {UserRole::Manager, invoiced, true, false, false, false},
        {UserRole::Accountant, invoiced, true, false, false, true},
        {UserRole::Admin, returned, false, false, false, false},
        {UserRole::Admin, returned_after, false, false, false, true},
        {UserRole::Sales, waiting, false, false, false, false},
    };
    for (const auto& c : actions) {
        // Two inputs decide together. The status says what makes sense: recording needs a waiting
        // note, unlocking an invoiced one, and a full return removes the export. The role then
        // narrows it: the manager gets no unlock for an invoiced note, the accountant does, and
        // sales gets none of the four.
        const EinvoiceRowActions a = einvoice_row_actions(c.status, finance_permissions_for_role(c.role));
        const std::string name = std::string(user_role_label(c.role)) + " / " + c.status.badge;
        EXPECT_EQ(a.export_button, c.export_button) << name;
        EXPECT_EQ(a.export_highlighted, c.highlighted) << name;
        EXPECT_EQ(a.record, c.record) << name;
        EXPECT_EQ(a.unlock, c.unlock) << name;
    }
}

TEST(EinvoiceProfit, PendingSelection) {
    const std::vector<DeliveryNoteWithItems> notes = {
        note(5, 1, {dn_line(1, 1, 0, 0)}),                        // waiting
        note(3, 1, {dn_line(1, 1, 0, 0)}, "delivered", "000001"),  // invoiced
        note(8, 1, {dn_line(1, 1, 1, 0)}),                        // fully returned
        note(9, 1, {dn_line(1, 1, 0, 0)}),                        // waiting
    };
    const std::set<std::int64_t> selection = {2, 3, 5, 8, 9};  // 2 is not loaded
    EXPECT_EQ(next_selected_pending_dn(selection, notes), 5);
    // The third argument is the id to continue after, as when stepping through the selection.
    // After 5 comes 9, since 8 is fully returned; after 9 there is no wrap back to 5, although 5
    // is still waiting.
    EXPECT_EQ(next_selected_pending_dn(selection, notes, 5), 9);
    EXPECT_EQ(next_selected_pending_dn(selection, notes, 9), std::nullopt);
    EXPECT_EQ(eligible_selected_dn_ids(selection, notes), (std::vector<std::int64_t>{5, 9}));
    EXPECT_TRUE(eligible_selected_dn_ids({}, notes).empty());
}

TEST(EinvoiceProfit, FiltersActive) {
    // A search of blanks counts as no search; a status other than "all" or any single date is
    // enough to make the filters active.
    EXPECT_FALSE(einvoice_filters_active(kEinvoiceAll, "  ", "", ""));
    EXPECT_TRUE(einvoice_filters_active(kEinvoiceInvoiced, "", "", ""));
    EXPECT_TRUE(einvoice_filters_active(kEinvoiceAll, "DN", "", ""));
    EXPECT_TRUE(einvoice_filters_active(kEinvoiceAll, "", "2025-01-01", ""));
    EXPECT_TRUE(einvoice_filters_active(kEinvoiceAll, "", "", "2025-01-01"));
}

TEST(EinvoiceExportGroups, GroupsWarningsAndNames) {
    std::vector<SalesOrderBundle> orders = {order(1, "SO-2026/07 01", {so_line(11, 1, 100, 10)}),
                                            order(2, "SO-2", {so_line(21, 1, 100, 10)}),
                                            order(3, "SO-3", {so_line(31, 1, 100, 10)})};
    const std::vector<DeliveryNoteWithItems> notes = {
        note(10, 2, {dn_line(21, 1, 0, 0)}), note(11, 1, {dn_line(11, 1, 0, 0)}, "invoiced", "0001"),
        note(12, 2, {dn_line(21, 1, 0, 0)}), note(13, 7, {dn_line(1, 1, 0, 0)}),  // order 7 is not loaded
        note(14, 3, {dn_line(31, 1, 0, 0)}, "cancelled"),
    };
    const std::set<std::int64_t> adjust = {11};

    // Orders in the order of their first note; notes in list order; whatever their status.
    const std::vector<std::int64_t> ids = {14, 13, 12, 11, 10};
    // Note 13 is left out without an error because other notes still form groups. The ids are
    // passed in reverse to show that their order has no effect: note 10 comes first in the list,
    // so order 2 leads.
    auto groups = build_einvoice_export_groups(ids, notes, orders, adjust);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 3u);
    EXPECT_EQ((*groups)[0].order.id, 2);
    ASSERT_EQ((*groups)[0].delivery_notes.size(), 2u);
    EXPECT_EQ((*groups)[0].delivery_notes[0].note.id, 10);
    EXPECT_EQ((*groups)[0].delivery_notes[1].note.id, 12);
    EXPECT_EQ((*groups)[0].items.size(), 1u);
    EXPECT_FALSE((*groups)[0].needs_adjustment);
    EXPECT_EQ((*groups)[1].order.id, 1);
    // Order 1 is flagged because its note 11 is in the adjust set.
    EXPECT_TRUE((*groups)[1].needs_adjustment);
    EXPECT_EQ((*groups)[2].order.id, 3);
    EXPECT_EQ(einvoice_export_file_name(*groups, "2025-03-07"), "BangKe_HDDT_3SO_2025-03-07.xlsx");

    // One order, its code made a file name.
    auto one = build_einvoice_export_groups(std::vector<std::int64_t>{11}, notes, orders, adjust);
    ASSERT_TRUE(one);
    // A single order gives its own code as the name and leaves out the date; slash and blank both
    // turn into underscores.
    EXPECT_EQ(einvoice_export_file_name(*one, "2025-03-07"), "HDDT_SO-2026_07_01.xlsx");
    (*one)[0].order.so_code = "SO\\1\x01\t2";
    // The control character and the tab together leave a single underscore. In the literal, the
    // tab also ends the hex escape; a digit straight after \x01 would be read as part of it.
    EXPECT_EQ(einvoice_export_file_name(*one, "2025-03-07"), "HDDT_SO_1_2.xlsx");

    struct Case {
        std::vector<std::int64_t> ids;
        const char* warning;
    };
    // An empty selection and ids that match no note give the same warning. Id 13 does match a
    // note, but its order 7 is absent, so a different warning tells the two situations apart.
    for (const Case& c : std::vector<Case>{{{}, kEinvoiceNothingLoadedWarning},
                                           {{404, 405}, kEinvoiceNothingLoadedWarning},
                                           {{13}, kEinvoiceNoOrderWarning}}) {
        auto r = build_einvoice_export_groups(c.ids, notes, orders, adjust);
        ASSERT_FALSE(r) << c.warning;
        EXPECT_EQ(r.error().message, c.warning);
    }
}

}  // namespace
}  // namespace zarem::ui::finance

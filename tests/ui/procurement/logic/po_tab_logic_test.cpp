/*
 * Checks how a purchase order's status, dates and amounts become what the tab and the detail page
 * show. Figures are computed from an order first, and the chip counts, row rights, menus and flow
 * steps are then derived from them. The list cache ties those figures to a data version, so its
 * caller has to raise the version whenever the orders change. A shared order builder and a fixed
 * current date keep amounts and due dates predictable.
 */
#include "ui/procurement/logic/po_tab_logic.h"

#include <gtest/gtest.h>

#include "ui/procurement/po_detail.h"

namespace zarem::ui::procurement {
namespace {

// A fixed day passed in place of the clock, so cases due the day before, the same day or long ago
// keep their meaning.
constexpr const char* kToday = "2025-06-10";

// Builds one line of 10 pieces without VAT, so the defaults total 1 000 000. The received quantity
// is not tied to the status, and it sets what is owed: 5 received at 100 000 makes 500 000
// payable.
b2b::PurchaseOrderBundle order(std::int64_t id, std::string status, std::int64_t paid = 0, std::string due = {},
                               double received = 0, std::int64_t unit_cost = 100'000) {
    b2b::PurchaseOrderBundle b;
    b.order.id = id;
    b.order.po_code = "PO-" + std::to_string(id);
    b.order.supplier_name = "Công ty Ánh Dương";
    b.order.status = std::move(status);
    b.order.order_date = "2025-06-01";
    b.order.ap_paid_amount = paid;
    b.order.ap_due_date = std::move(due);
    PurchaseOrderItem l;
    l.id = id * 10;
    l.po_id = id;
    l.sku = "VAN-" + std::to_string(id);
    l.item_name = "Van điện từ";
    l.ordered_qty = 10;
    l.received_qty = received;
    l.unit_cost = unit_cost;
    l.line_total = unit_cost * 10;
    l.vat_percent = 0;
    b.items.push_back(l);
    b.order.total_amount = l.line_total;
    return b;
}

// Passes no receipts, so the received value has to come from the order lines.
PoFigures figures_of(const b2b::PurchaseOrderBundle& b) { return compute_po_figures(b, nullptr); }

TEST(PoTabLogic, ChipCountsOverFixtureOrders) {
    const std::vector<b2b::PurchaseOrderBundle> orders = {
        order(1, "draft"),
        order(2, "ordered"),
        order(3, "partially_received", 0, "2025-06-09", 5),  // owes 500.000, due yesterday
        order(4, "received", 0, "2025-06-10", 10),           // owes 1.000.000, due today: not overdue
        order(5, "closed", 0, "", 2),                        // owes, no due date
        order(6, "closed_short"),
        order(7, "cancelled", 0, "2025-01-01", 10),  // never in the AP chips
        order(8, "received", 1'000'000, "2025-01-01", 10),  // fully paid
        order(9, "received", 999'999, "2025-01-01", 10),    // 1 đ left: still owed
    };
    std::vector<PoFigures> figures;
    // Figures are matched to orders by position, so both vectors must keep the same order and
    // length.
    for (const auto& o : orders) figures.push_back(figures_of(o));
    const PoChipCounts c = count_po_chips(orders, figures, kToday);
    EXPECT_EQ(c[0], 9u);  // all
    EXPECT_EQ(c[1], 1u);  // draft
    // The chips overlap: the draft counted just above is counted here again, so the numbers do not
    // add up to the total.
    EXPECT_EQ(c[2], 3u);  // draft, ordered, partially received
    EXPECT_EQ(c[3], 5u);  // received ×3, closed, closed_short
    // Order 6 is missing because nothing was received on it, and order 8 because it is paid in
    // full.
    EXPECT_EQ(c[4], 4u);  // 3, 4, 5, 9
    // Order 4 is due on the current day and order 5 has no due date, so neither is overdue.
    EXPECT_EQ(c[5], 2u);  // 3 and 9
    EXPECT_EQ(c[6], 1u);
    // A remaining amount below 1 đ is in neither AP chip.
    auto tiny = order(10, "received", 0, "2025-01-01", 10, 0);
    // The 10 received pieces cost 0, so nothing is owed, and the past due date does not bring the
    // order in.
    EXPECT_FALSE(po_passes_status_filter(PoStatusFilter::ApUnpaid, tiny.order, figures_of(tiny).ap, kToday));
}

TEST(PoTabLogic, SearchReachesLineSkusAndNames) {
    const auto po = order(3, "ordered");
    struct Case {
        const char* query;
        bool matches;
    };
    // Matching ignores case and accents, and a query of spaces counts as empty. "Ánh bơm" fails
    // although "Ánh" is in the supplier name, so one matching word is not enough.
    const Case cases[] = {{"", true},         {"   ", true},   {"van-3", true},  {"VAN DIEN", true},
                          {"ánh dương", true}, {"PO-3", true}, {"van-4", false}, {"Ánh bơm", false}};
    for (const Case& c : cases)
        EXPECT_EQ(purchase_order_matches_filter(po, nullptr, PoStatusFilter::All, c.query, kToday), c.matches)
            << c.query;
    // The status filter applies together with the search: an empty query does not let an ordered
    // row into the draft chip.
    EXPECT_FALSE(purchase_order_matches_filter(po, nullptr, PoStatusFilter::Draft, "", kToday));
}

TEST(PoTabLogic, CacheClampsAndKeepsFiguresUntilTheDataChanges) {
    std::vector<b2b::PurchaseOrderBundle> orders;
    for (int i = 1; i <= 45; ++i) orders.push_back(order(i, i % 3 == 0 ? "draft" : "ordered"));
    PoListCache cache;
    refresh_po_list_cache(cache, 1, orders, {}, PoStatusFilter::All, "", kToday);
    EXPECT_EQ(cache.matching.size(), 45u);
    EXPECT_EQ(cache.counts[1], 15u);
    // A change of filter under the same version still works out the matching rows afresh; just the
    // figures and counts are tied to the version.
    refresh_po_list_cache(cache, 1, orders, {}, PoStatusFilter::Draft, "", kToday);
    EXPECT_EQ(cache.matching.size(), 15u);
    std::size_t page = 2;
    // 15 rows at 20 to a page leave a single page, so index 2 falls back to 0.
    clamp_page_index(page, 20, cache.matching.size());
    EXPECT_EQ(page, 0u);
    // Same version: the figures are kept even if the list's rows moved.
    orders[0].order.status = "cancelled";
    // The order is now cancelled, but version 1 was already counted, so the count stays at 0 until
    // the version moves.
    refresh_po_list_cache(cache, 1, orders, {}, PoStatusFilter::Cancelled, "", kToday);
    EXPECT_EQ(cache.counts[6], 0u);
    refresh_po_list_cache(cache, 2, orders, {}, PoStatusFilter::Cancelled, "", kToday);
    EXPECT_EQ(cache.counts[6], 1u);
    // Matching rows are positions in the order list, not order ids: the order with id 1 is at 0.
    EXPECT_EQ(cache.matching, std::vector<std::size_t>{0});
}

TEST(PoTabLogic, CellsLateAndLabels) {
    auto po = order(1, "ordered");
    // Computed once and kept while the order's dates and status change below; the date cell reads
    // the order itself.
    PoFigures f = figures_of(po);
    EXPECT_EQ(po_cell_text(po, f, "dates"), "01/06/2025");  // no expected date: the order date
    po.order.expected_date = "2025-06-10";
    // Expected on the current day is not yet late; lateness starts the day after.
    EXPECT_FALSE(po_is_late(po.order, kToday));
    EXPECT_EQ(po_cell_text(po, f, "dates"), "10/06/2025");
    // The spaces show that the date is trimmed before it is compared.
    po.order.expected_date = " 2025-06-09 ";
    EXPECT_TRUE(po_is_late(po.order, kToday));
    // A received order is no longer late, although its expected date has passed.
    po.order.status = "received";
    EXPECT_FALSE(po_is_late(po.order, kToday));
    po.order.expected_date = "";
    po.order.status = "draft";
    EXPECT_FALSE(po_is_late(po.order, kToday));
    EXPECT_EQ(po_cell_text(po, f, "total"), "1.000.000 đ");

    f.received = 5;
    f.receipt_count = 1;
    // The number of deliveries is added from the second receipt on; a single one shows the bare
    // progress.
    EXPECT_EQ(po_grn_progress_text(f), "5/10");
    f.receipt_count = 2;
    EXPECT_EQ(po_grn_progress_text(f), "5/10 (2 đợt)");

    // Statuses are compared exactly, so "Draft" with a capital gets the same fallback label as an
    // unknown one.
    const std::pair<const char*, const char*> labels[] = {
        {"draft", "Nháp"},          {"ordered", "Đã đặt NCC"}, {"partially_received", "Nhập một phần"},
        {"received", "Đã nhập đủ"}, {"closed", "Đóng thiếu"},  {"closed_short", "Đóng thiếu"},
        {"cancelled", "Đã hủy"},    {"Draft", "Đang xử lý"},   {"weird", "Đang xử lý"}};
    for (const auto& [status, label] : labels) EXPECT_EQ(po_status_label(status), label) << status;
}

TEST(PoTabLogic, MainButtonAndMenuByStatusAndRole) {
    using M = PoMenuItem;
    struct Case {
        const char* name;
        UserRole role;
        b2b::PurchaseOrderBundle po;
        PoMainAction main;
        std::vector<M> menu;
    };
    auto rejected = order(1, "draft");
    // A rejected piece counts as goods having arrived: line editing goes away and the receipt
    // exports appear, though the order can still be cancelled.
    rejected.items[0].rejected_qty = 1;
    const std::vector<M> docs = {M::Separator, M::ExportPdf, M::ExportXlsx};
    const std::vector<M> docs_grn = {M::Separator, M::ExportPdf, M::ExportXlsx, M::GoodsReceiptPdf,
                                     M::GoodsReceiptXlsx};
    // Takes its first list by value and returns it extended, so the shared docs lists stay
    // unchanged between cases. Menus are compared in order, separators included.
    auto cat = [](std::vector<M> a, const std::vector<M>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A payment of 5 đ removes Cancel even for an admin and brings in the payment entry. After a
    // partial receipt, CloseShort takes the place of Cancel. The accountant can open and pay but
    // gets neither Confirm nor Receive as the main button.
    const Case cases[] = {
        {"draft, purchasing", UserRole::Purchasing, order(1, "draft"), PoMainAction::Confirm,
         cat(cat({M::EditLines, M::Detail, M::EditHeader}, docs), {M::Separator, M::Cancel})},
        {"draft with rejects", UserRole::Purchasing, rejected, PoMainAction::Confirm,
         cat(cat({M::Detail, M::EditHeader}, docs_grn), {M::Separator, M::Cancel})},
        {"paid draft never cancellable", UserRole::Admin, order(1, "draft", 5), PoMainAction::Confirm,
         cat({M::EditLines, M::Detail, M::EditHeader, M::ApInvoicePayment}, docs)},
        {"ordered, nothing received", UserRole::Purchasing, order(1, "ordered"), PoMainAction::Receive,
         cat(cat({M::Detail, M::EditHeader, M::EditLines}, docs), {M::Separator, M::Cancel})},
        {"partially received", UserRole::Manager, order(1, "partially_received", 0, "", 4), PoMainAction::Receive,
         cat(cat({M::Detail, M::EditHeader, M::ApInvoicePayment}, docs_grn), {M::Separator, M::CloseShort})},
        {"cancelled", UserRole::Admin, order(1, "cancelled"), PoMainAction::View, cat({M::Detail}, docs)},
        {"accountant, ordered", UserRole::Accountant, order(1, "ordered"), PoMainAction::View,
         cat({M::Detail, M::ApInvoicePayment}, docs)},
        {"accountant, draft", UserRole::Accountant, order(1, "draft"), PoMainAction::View,
         cat({M::Detail, M::ApInvoicePayment}, docs)},
    };
    for (const Case& c : cases) {
        const ProcurementPermissions perms = procurement_permissions_for_role(c.role);
        // The rights are worked out once per row and feed both the button and the menu, so the two
        // cannot disagree about what is allowed.
        const PoRowRights rights = po_row_rights(c.po.order, figures_of(c.po), perms);
        EXPECT_EQ(po_main_action(rights, perms), c.main) << c.name;
        EXPECT_EQ(po_row_menu(c.po, rights, perms), c.menu) << c.name;
    }
}

TEST(PoDetailLogic, FlowStepStates) {
    using S = FlowStepState;
    struct Case {
        const char* name;
        b2b::PurchaseOrderBundle po;
        std::array<S, 5> states;
    };
    auto invoiced = order(3, "received", 0, "", 10);
    // The invoice number is the sole difference from the case without one, and it moves the fourth
    // step from Current to Done.
    invoiced.order.vendor_invoice_no = "HD-1";
    auto overdue_cancelled = order(4, "cancelled", 0, "2025-01-01", 10);
    // A past due date raises Attention in the last step when something is owed: with 5 received
    // 500 000 is open, with none received the step stays Pending. The settled order has that step
    // Done while the fourth still waits for an invoice number.
    const Case cases[] = {
        {"cancelled", overdue_cancelled, {S::Done, S::Attention, S::Skipped, S::Pending, S::Pending}},
        {"draft", order(1, "draft"), {S::Done, S::Current, S::Pending, S::Pending, S::Pending}},
        {"received without invoice", order(2, "received", 0, "", 10),
         {S::Done, S::Done, S::Done, S::Current, S::Current}},
        {"received with invoice", invoiced, {S::Done, S::Done, S::Done, S::Done, S::Current}},
        {"nothing received or paid, past due", order(5, "ordered", 0, "2025-01-01"),
         {S::Done, S::Done, S::Current, S::Pending, S::Pending}},
        {"overdue", order(6, "partially_received", 0, "2025-01-01", 5),
         {S::Done, S::Done, S::Current, S::Current, S::Attention}},
        {"settled", order(7, "received", 1'000'000, "2025-01-01", 10),
         {S::Done, S::Done, S::Done, S::Current, S::Done}},
    };
    // Stands for a finished load with no batches and no error, so the figures do not depend on
    // receipts.
    const PoDetailBatchState loaded{{}, std::nullopt, false};
    for (const Case& c : cases) {
        const PoDetailFlags flags = compute_po_detail_flags(c.po, loaded, {}, kToday);
        EXPECT_EQ(po_detail_flow_states(c.po, flags), c.states) << c.name;
    }
    const PoDetailFlags cancelled = compute_po_detail_flags(overdue_cancelled, loaded, {}, kToday);
    EXPECT_FALSE(cancelled.ap_overdue);
    // Cancelling clears the debt: 10 pieces were received and the due date has passed, yet nothing
    // remains to pay.
    EXPECT_EQ(cancelled.ap.ap_remaining, 0);
}

TEST(PoDetailLogic, BatchStatesAndFiguresFallBackToCachedReceipts) {
    PoDetailBatchState state;
    EXPECT_TRUE(state.loading);
    // A failed load also ends the loading state, and its message is kept behind a fixed
    // introduction.
    apply_po_grn_batches(state, fail("đĩa lỗi"));
    EXPECT_FALSE(state.loading);
    EXPECT_EQ(state.load_error, std::optional<std::string>("Không thể tải lịch sử lô GRN: đĩa lỗi"));
    auto po = order(1, "partially_received", 0, "", 5);
    GoodsReceipt cached;
    cached.po_id = 1;
    cached.total_received_value = 300'000;
    cached.lines_json = "[]";
    const PoDetailFlags from_cache = compute_po_detail_flags(po, state, {cached}, kToday);
    // The lines alone would give 5 * 100 000 = 500 000, so 300 000 shows that the cached receipt
    // is used when the load has failed.
    EXPECT_EQ(from_cache.ap.received_value, 300'000);

    b2b::GoodsReceiptBatch batch;
    batch.batch_key = "LOT-1";
    GoodsReceipt loaded = cached;
    loaded.total_received_value = 700'000;
    batch.receipts = {loaded, loaded};
    apply_po_grn_batches(state, std::vector<b2b::GoodsReceiptBatch>{batch});
    EXPECT_FALSE(state.load_error);
    EXPECT_EQ(next_flattened_goods_receipt(state.batches).size(), 2u);
    // Loaded batches replace the cached receipt and are not added to it: 2 * 700 000, without the
    // 300 000. The successful load has also cleared the earlier error.
    EXPECT_EQ(compute_po_detail_flags(po, state, {cached}, kToday).ap.received_value, 1'400'000);

    // Sits right on the 1e-6 tolerance, and the strict comparison does not count it as a
    // rejection.
    po.items[0].rejected_qty = 0.000001;
    EXPECT_FALSE(compute_po_detail_flags(po, state, {}, kToday).rejected > 1e-6);
    EXPECT_FALSE(any_po_line_linked_to_so_item({po}));
    po.items[0].sales_order_item_id = 4;
    // The first order has no link, so the search has to go on past it to the second.
    EXPECT_TRUE(any_po_line_linked_to_so_item({order(2, "draft"), po}));
}

}  // namespace
}  // namespace zarem::ui::procurement

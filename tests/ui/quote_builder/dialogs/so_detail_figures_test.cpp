/*
 * Checks the pure functions behind the order detail: the flow steps, money figures, badges, line
 * cells and role rights. No window or database is involved; each test fills plain structs, calls a
 * function and compares the value it returns. Most tests are tables whose rows sit on either side
 * of a rule, so a changed expectation points to the rule that moved.
 */
#include "ui/quote_builder/dialogs/so_detail_figures.h"

#include <gtest/gtest.h>

namespace zarem::ui::quote_builder {
namespace {

using S = FlowStepState;

// Sets just the identity and the status. Quantities and amounts keep their defaults, so each test
// fills in those its rule reads.
SalesOrder order(std::string status = "confirmed") {
    SalesOrder o;
    o.id = 4;
    o.so_code = "SO-4";
    o.status = std::move(status);
    return o;
}

TEST(SoDetailFigures, QuoteAndOrderSteps) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> quote_id;
        std::string quote_code;
        SoFlowStep expected;
    };
    // The code is trimmed before use, so two spaces count as empty and " BG-7.2 " shows as
    // "BG-7.2". A code is enough without an id, and an id without a code gets a generic label. Id
    // 0 is treated like no id.
    const Case cases[] = {
        {"direct order", std::nullopt, "  ", {"Đơn trực tiếp", S::Skipped}},
        {"code without id", std::nullopt, " BG-7.2 ", {"BG-7.2", S::Done}},
        {"linked quotation without code", 7, "", {"Báo giá gốc", S::Done}},
        {"linked quotation", 7, "BG-7", {"BG-7", S::Done}},
        {"id 0 is no link", 0, "", {"Đơn trực tiếp", S::Skipped}},
    };
    for (const auto& c : cases) {
        SalesOrder o = order();
        o.quote_id = c.quote_id;
        o.quote_code = c.quote_code;
        EXPECT_EQ(so_quote_step(o), c.expected) << c.name;
    }
    EXPECT_EQ(so_order_step(order("cancelled")).state, S::Attention);
    EXPECT_EQ(so_order_step(order("completed")).state, S::Done);
    EXPECT_EQ(so_order_step(order("delivered")).state, S::Done);
    // The label is the order's own code.
    EXPECT_EQ(so_order_step(order("confirmed")), (SoFlowStep{"SO-4", S::Current}));
}

TEST(SoDetailFigures, PurchaseStep) {
    auto po = [](std::string status) {
        b2b::PurchaseOrderWithItems p;
        p.order.status = std::move(status);
        return p;
    };
    struct Case {
        const char* name;
        std::vector<b2b::PurchaseOrderWithItems> pos;
        double ordered, delivered, reserved;
        std::string status;
        SoFlowStep expected;
    };
    // One purchase order still in "ordered" keeps the step current, and the label counts both
    // orders, not just the open one. Both closed statuses count as received. Without purchase
    // orders, stock decides: 5 ordered less 1 delivered leaves 4, so 3 reserved is short and 4 is
    // enough. A cancelled order is never reported as short.
    const Case cases[] = {
        {"buying", {po("received"), po("ordered")}, 5, 0, 0, "confirmed", {"2 PO đang mua", S::Current}},
        {"received", {po("received"), po("closed_short"), po("closed")}, 5, 0, 0, "confirmed",
         {"3 PO đã nhận", S::Done}},
        {"short", {}, 5, 1, 3, "confirmed", {"Thiếu hàng", S::Attention}},
        {"in stock", {}, 5, 1, 4, "confirmed", {"Sẵn kho", S::Skipped}},
        {"short but cancelled", {}, 5, 0, 0, "cancelled", {"Sẵn kho", S::Skipped}},
    };
    for (const auto& c : cases) {
        SalesOrder o = order(c.status);
        o.tot_ord = c.ordered;
        o.tot_del = c.delivered;
        o.tot_res = c.reserved;
        EXPECT_EQ(so_purchase_step(o, c.pos), c.expected) << c.name;
    }
}

TEST(SoDetailFigures, DeliveryStepRules) {
    auto note = [](std::string status) {
        b2b::DeliveryNoteWithItems n;
        n.note.status = std::move(status);
        return n;
    };
    struct Case {
        const char* name;
        std::string status;
        double ordered, delivered;
        std::vector<std::string> notes;
        SoFlowStep expected;
    };
    // Cancellation wins even with everything delivered. The count leaves out cancelled and
    // pending_dispatch notes, so the second and third rows each show 1 of their 2 notes. A draft
    // note already makes the step partial with nothing delivered. Pending requests set the label
    // only when no such counted note exists, and a cancelled note alone leaves the step pending.
    const Case cases[] = {
        {"cancelled", "cancelled", 5, 5, {"delivered"}, {"Đã hủy", S::Skipped}},
        {"all delivered", "delivered", 5, 5, {"delivered", "cancelled"}, {"Đã giao (1 DN)", S::Done}},
        {"part delivered", "confirmed", 5, 2, {"delivered", "pending_dispatch"}, {"Giao 1 phần (1 DN)", S::Current}},
        {"a note without quantity yet", "confirmed", 5, 0, {"draft"}, {"Giao 1 phần (1 DN)", S::Current}},
        {"waiting for dispatch", "confirmed", 5, 0, {"pending_dispatch", "cancelled"},
         {"Chờ xuất (1 YC)", S::Attention}},
        {"nothing yet", "confirmed", 5, 0, {"cancelled"}, {"Chưa xuất kho", S::Pending}},
    };
    for (const auto& c : cases) {
        SalesOrder o = order(c.status);
        o.tot_ord = c.ordered;
        o.tot_del = c.delivered;
        std::vector<b2b::DeliveryNoteWithItems> notes;
        for (const auto& s : c.notes) notes.push_back(note(s));
        EXPECT_EQ(so_delivery_step(o, notes), c.expected) << c.name;
    }
}

TEST(SoDetailFigures, ReceivableStepRules) {
    struct Case {
        const char* name;
        std::string status;
        std::int64_t total, paid;
        double delivered, invoiced;
        SoFlowStep expected;
    };
    // A total of 0 with 0 paid must not read as fully paid. Done needs full payment and invoices
    // covering a delivered quantity: 2 invoiced of 2 delivered passes, 1 of 2 does not, and
    // neither does 0 of 0. Paying 120 on 100 still counts as paid. Either a payment of 1 or an
    // invoiced quantity of 0.5 is enough to leave the pending state.
    const Case cases[] = {
        {"free order", "confirmed", 0, 0, 0, 0, {"Chờ thu / HĐ", S::Pending}},
        {"free order, cancelled", "cancelled", 0, 0, 0, 0, {"Đã hủy", S::Skipped}},
        {"cancelled", "cancelled", 100, 100, 1, 1, {"Đã hủy", S::Skipped}},
        {"paid and invoiced", "delivered", 100, 100, 2, 2, {"Đã thu & HĐĐT", S::Done}},
        {"paid, invoice short", "delivered", 100, 120, 2, 1, {"Đã thu đủ", S::Current}},
        {"paid, nothing delivered", "confirmed", 100, 100, 0, 0, {"Đã thu đủ", S::Current}},
        {"partly paid", "confirmed", 100, 1, 0, 0, {"Đang thu / HĐ", S::Current}},
        {"invoiced, unpaid", "confirmed", 100, 0, 1, 0.5, {"Đang thu / HĐ", S::Current}},
        {"nothing", "confirmed", 100, 0, 0, 0, {"Chờ thu / HĐ", S::Pending}},
    };
    for (const auto& c : cases) {
        SalesOrder o = order(c.status);
        o.total_amount = c.total;
        o.paid_amount = c.paid;
        o.tot_del = c.delivered;
        o.tot_inv = c.invoiced;
        EXPECT_EQ(so_receivable_step(o), c.expected) << c.name;
    }
}

TEST(SoDetailFigures, MoneyLeftAndTheCancelledOrder) {
    SalesOrder o = order();
    o.total_amount = 10'000'000;
    o.paid_amount = 3'000'000;
    o.deposit_required = 5'000'000;
    o.deposit_paid = 2'000'000;
    o.tot_ord = 3;
    o.tot_del = 1;
    // Just the first two tickets may count, as sales returns that are not cancelled. The other two
    // carry 9,000,000 each, so wrongly including either would be obvious in the result.
    std::vector<RmaTicket> tickets(4);
    tickets[0].ticket_type = "sales_return_good";
    tickets[0].credit_note_amount = 1'000'000;
    tickets[1].ticket_type = "sales_return_defective";
    tickets[1].credit_note_amount = 500'000;
    tickets[2].ticket_type = "sales_return_good";
    tickets[2].status = "cancelled";
    tickets[2].credit_note_amount = 9'000'000;
    tickets[3].ticket_type = "warranty";
    tickets[3].credit_note_amount = 9'000'000;
    SoDetailFigures f = so_detail_figures(o, tickets);
    // 1,000,000 for the good return plus 500,000 for the defective one.
    EXPECT_EQ(f.returns_credit, 1'500'000);
    // 10,000,000 total less 3,000,000 paid less 1,500,000 credit.
    EXPECT_EQ(f.receivable_remainder, 5'500'000);
    EXPECT_EQ(f.deposit_remainder, 3'000'000);
    // 3 ordered and 1 delivered leaves 2.
    EXPECT_TRUE(f.something_to_deliver);
    // Paying 20,000,000 on a total of 10,000,000 would give a negative remainder, which has to
    // stop at 0.
    o.paid_amount = 20'000'000;
    EXPECT_EQ(so_detail_figures(o, tickets).receivable_remainder, 0);

    o.status = "cancelled";
    o.paid_amount = 0;
    o.tot_res = 2;
    o.reservation_expires_at = "2099-01-01T00:00:00Z";
    // With nothing paid and no tickets, 10,000,000 would be open, so a remainder of 0 can only
    // come from the cancelled status.
    f = so_detail_figures(o, {});
    EXPECT_TRUE(f.cancelled);
    EXPECT_EQ(f.receivable_remainder, 0) << "nothing left to collect";
    // The reserved quantity of 2 and an end far in the future would otherwise earn a badge. The
    // status alone suppresses it.
    EXPECT_FALSE(so_reservation_badge(o, Instant{}).has_value()) << "no reservation badge";
}

TEST(SoDetailFigures, ReservationBadgeClasses) {
    SalesOrder o = order();
    o.tot_res = 1;
    o.reservation_expires_at = "2025-03-08T03:00:00Z";
    const Instant end = *parse_timestamp_text(o.reservation_expires_at);
    struct Case {
        const char* name;
        std::int64_t seconds_before_end;
        BadgeTone tone;
        const char* prefix;
    };
    // The boundary belongs to the warning: 86,400 seconds left already warns, while 86,401 is
    // still neutral. The value -1 places the clock one second past the end.
    const Case cases[] = {
        {"more than a day", 86'401, BadgeTone::Neutral, "Hạn giữ chỗ: "},
        {"exactly a day", 86'400, BadgeTone::Warning, "Sắp hết giữ chỗ: "},
        {"one second left", 1, BadgeTone::Warning, "Sắp hết giữ chỗ: "},
        {"expired a second ago", -1, BadgeTone::Danger, "Quá hạn giữ chỗ: "},
    };
    for (const auto& c : cases) {
        // The clock is passed in and worked back from the end, so the result doesn't depend on
        // when the test runs.
        auto b = so_reservation_badge(o, Instant{end.seconds - c.seconds_before_end, 0});
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(b->tone, c.tone) << c.name;
        // The text shows the end itself in +07:00, so 03:00 UTC reads 10:00 in every case; only
        // the prefix and tone change.
        EXPECT_EQ(b->text, std::string(c.prefix) + "08/03/2025 10:00 (+07:00)") << c.name;
    }
    // A badge needs both a reserved quantity and an end: 0 reserved gives none, and neither does a
    // blank end.
    o.tot_res = 0;
    EXPECT_FALSE(so_reservation_badge(o, end).has_value());
    o.tot_res = 1;
    o.reservation_expires_at = " ";
    EXPECT_FALSE(so_reservation_badge(o, end).has_value());
}

TEST(SoDetailFigures, DepositBadges) {
    struct Case {
        const char* status;
        SoBadge expected;
    };
    // " UNPAID " shows that the status is trimmed and compared without regard to case. An empty
    // status gets a neutral "undetermined" badge and is not taken for "not_required".
    const Case cases[] = {
        {"not_required", {"Không yêu cầu cọc", BadgeTone::Neutral}},
        {" UNPAID ", {"Chưa cọc", BadgeTone::Danger}},
        {"partial", {"Cọc 1 phần", BadgeTone::Warning}},
        {"paid", {"Đã đủ cọc", BadgeTone::Success}},
        {"overridden", {"Ngoại lệ công nợ", BadgeTone::Info}},
        {"", {"Chưa xác định", BadgeTone::Neutral}},
    };
    for (const auto& c : cases) EXPECT_EQ(so_deposit_badge(c.status), c.expected) << c.status;
}

// The flag says whether the discount applies to the whole order. When it is set, the net price and
// line total cells are both 0, whatever the line holds.
TEST(SoDetailFigures, LineCellsUnderAWholeOrderDiscount) {
    SalesOrderItem line;
    line.ordered_qty = 3;
    line.unit_price = 120'000;
    line.net_unit_price = 100'000;
    // One more than 3 x 100,000, so the check shows that the total cell takes the stored value and
    // isn't recomputed from the price.
    line.line_total = 300'001;
    EXPECT_EQ(so_detail_line_cells(line, false), (SoDetailLineCells{100'000, 300'001}));
    EXPECT_EQ(so_detail_line_cells(line, true), (SoDetailLineCells{0, 0}));
    line.ordered_qty = 0;
    EXPECT_EQ(so_detail_line_cells(line, false).net_price, 100'000);
    // A net price of 0 falls back to the unit price of 120,000, but not under a whole-order
    // discount, where the cell stays 0.
    line.net_unit_price = 0;
    EXPECT_EQ(so_detail_line_cells(line, false).net_price, 120'000);
    EXPECT_EQ(so_detail_line_cells(line, true).net_price, 0);
}

TEST(SoDetailFigures, CardBadges) {
    DeliveryNote n;
    n.status = "delivered";
    // An e-invoice number changes the badge of a delivered note. Once it is cleared, the same
    // status reads as merely shipped.
    n.einvoice_no = "HD-1";
    EXPECT_EQ(so_delivery_note_badge(n).text, "Đã xuất HĐĐT");
    n.einvoice_no.clear();
    EXPECT_EQ(so_delivery_note_badge(n).text, "Đã xuất kho");
    // Mixed case on purpose: the status must match whatever its letter case.
    n.status = "Pending_Dispatch";
    EXPECT_EQ(so_delivery_note_badge(n).text, "Chờ Thủ kho xuất");
    EXPECT_EQ(so_purchase_order_badge("closed").text, "Đóng ngắn");
    EXPECT_EQ(so_purchase_order_badge("closed_short").text, "Đóng ngắn");
    // An unknown status falls back to a general "in progress" label instead of an empty one.
    EXPECT_EQ(so_purchase_order_badge("weird").text, "Đang xử lý");
}

// Spot checks on the rights behind the dialog's controls. Purchasing may extend a reservation but
// not edit the order, while Accountant may record a receipt but not extend. The not_ fields are
// negative, so false for Sales in not_sales means that the role is Sales.
TEST(SoDetailFigures, RightsByRole) {
    const SoDetailRights sales = so_detail_rights(UserRole::Sales);
    EXPECT_FALSE(sales.not_sales);
    EXPECT_FALSE(sales.view_cost);
    EXPECT_TRUE(sales.request_dispatch);
    EXPECT_FALSE(sales.warehouse);
    EXPECT_FALSE(sales.record_receipt);
    const SoDetailRights purchasing = so_detail_rights(UserRole::Purchasing);
    EXPECT_FALSE(purchasing.not_purchasing);
    EXPECT_TRUE(purchasing.extend);
    EXPECT_FALSE(purchasing.edit_order);
    const SoDetailRights accountant = so_detail_rights(UserRole::Accountant);
    EXPECT_TRUE(accountant.record_receipt);
    EXPECT_FALSE(accountant.extend);
}

}  // namespace
}  // namespace zarem::ui::quote_builder

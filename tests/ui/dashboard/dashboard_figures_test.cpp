/*
 * Checks the functions that turn a figures struct, a role and a user id into the texts, KPI cards
 * and to-do items of the dashboard. No widget, database or event loop takes part: a test fills the
 * figures, calls the function and compares strings, ids, tones and click events. The expected
 * strings are the Vietnamese texts themselves, so a change of wording has to be made here as well.
 * Card and to-do lists are first reduced to their ids, which lets one comparison cover order,
 * missing entries and extra entries.
 */
#include "ui/dashboard/dashboard_figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarem::ui::dashboard {
namespace {

using app::DashboardEvent;
using K = DashboardEvent::Kind;
using namespace std::chrono;

// Leaves the event's other fields, such as id and search, at their defaults, so card and to-do
// expectations name just the kind, the index and the flag.
DashboardEvent ev(K kind, std::uint8_t index = 0, bool flag = false) {
    DashboardEvent e;
    e.kind = kind;
    e.index = index;
    e.flag = flag;
    return e;
}

TEST(DashboardFigures, SubtitleAndPeriodLineByRole) {
    // The user id counts after trimming: " u-7 " is a known user and gets the personal subtitle,
    // while the two spaces on the next line mean no user. With position 0, rfind can match only at
    // the start, so this is a starts-with test and the rest of the subtitle stays free to change.
    EXPECT_EQ(dashboard_subtitle(UserRole::Sales, " u-7 ").rfind("Số liệu kinh doanh của bạn", 0), 0u);
    EXPECT_EQ(dashboard_subtitle(UserRole::Sales, "  ").rfind("Tiến độ báo giá", 0), 0u);
    EXPECT_EQ(dashboard_subtitle(UserRole::Purchasing, "u").rfind("Tác nghiệp mua hàng & kho", 0), 0u);
    for (UserRole r : {UserRole::Admin, UserRole::Manager, UserRole::Accountant})
        EXPECT_EQ(dashboard_subtitle(r, "").rfind("Chỉ số điều hành cốt lõi", 0), 0u);

    // A date in January puts the edges in view: last month has to cross into 2025, and the month,
    // the quarter and the year all begin on 01/01/2026.
    const year_month_day jan{year(2026), month(1), day(15)};
    struct Case {
        UserRole role;
        DashboardPeriod period;
        const char* text;
    };
    // Periods that are still running print only their start. Last month is closed, so both ends
    // are printed and the end is its last day, 31/12/2025, not the first day after it. Purchasing
    // is given LastMonth too, yet gets the line about the current state, because its figures are
    // not tied to a period.
    for (const Case& c : std::vector<Case>{
             {UserRole::Admin, DashboardPeriod::ThisMonth, "Kỳ số liệu: từ 01/01/2026"},
             {UserRole::Sales, DashboardPeriod::LastMonth, "Kỳ số liệu: 01/12/2025 – 31/12/2025"},
             {UserRole::Accountant, DashboardPeriod::ThisQuarter, "Kỳ số liệu: từ 01/01/2026"},
             {UserRole::Manager, DashboardPeriod::ThisYear, "Kỳ số liệu: từ 01/01/2026"},
             {UserRole::Admin, DashboardPeriod::AllTime, "Kỳ số liệu: Toàn thời gian"},
             {UserRole::Purchasing, DashboardPeriod::LastMonth, "Trạng thái vận hành hiện tại"},
         })
        EXPECT_EQ(dashboard_period_text(c.role, c.period, jan), c.text) << c.text;
}

TEST(DashboardFigures, SubTextLines) {
    // The functions in the table share one signature, so a plain function pointer can hold them.
    // open_order_line takes a second argument and is therefore checked separately after the loop.
    struct Case {
        const char* name;
        std::string (*line)(const DashboardStats&);
        DashboardStats s;
        const char* expected;
    };
    // Lets a row set only the fields it is about; the others keep their defaults, so the expected
    // text depends on nothing that the row does not show.
    auto with = [](auto set) {
        DashboardStats s;
        set(s);
        return s;
    };
    // Quote and margin rates have at most one decimal, dropped when it is zero: 1 of 3 gives
    // 33,3%, 1 of 8 gives 12,5%, and 1000 of 1999 is 50.025, which rounds to 50.0 and prints as
    // 50%. Shares of the order value are whole percents with a ceiling of 1.000%: 455 of 1000 is
    // 45.5 and prints as 46%, while 2000 of 100 would be 2000% and stops at the ceiling. When the
    // divisor is zero, a fixed sentence replaces the rate.
    const std::vector<Case> cases{
        {"no quotes", quote_rate_line, {}, "Chưa có báo giá trong kỳ"},
        {"33.3", quote_rate_line, with([](auto& s) { s.total_quotes = 3, s.approved_quotes = 1; }),
         "1 đã duyệt (33,3% tỷ lệ chốt)"},
        {"50", quote_rate_line, with([](auto& s) { s.total_quotes = 4, s.approved_quotes = 2; }),
         "2 đã duyệt (50% tỷ lệ chốt)"},
        {"12.5", quote_rate_line, with([](auto& s) { s.total_quotes = 8, s.approved_quotes = 1; }),
         "1 đã duyệt (12,5% tỷ lệ chốt)"},
        {"50.03 shown whole", quote_rate_line, with([](auto& s) { s.total_quotes = 1999, s.approved_quotes = 1000; }),
         "1000 đã duyệt (50% tỷ lệ chốt)"},
        {"booked", booked_line, with([](auto& s) { s.sales_order_count = 2, s.approved_revenue = 1'500'000; }),
         "2 đơn hàng (SO) · BG duyệt 1.500.000 đ"},
        {"booked without SO", booked_line, with([](auto& s) { s.approved_revenue = 7'000; }),
         "Chưa lên SO · BG duyệt 7.000 đ"},
        {"nothing booked", booked_line, {}, "Chưa có đơn hàng chốt (SO)"},
        {"share capped", delivered_share_line,
         with([](auto& s) { s.sales_order_value = 100, s.delivered_value_incl_vat = 2'000; }),
         "Đạt 1.000% giá trị đơn chốt (SO)"},
        {"share", delivered_share_line,
         with([](auto& s) { s.sales_order_value = 1'000, s.delivered_value_incl_vat = 455; }),
         "Đạt 46% giá trị đơn chốt (SO)"},
        {"delivered without SO", delivered_share_line, with([](auto& s) { s.delivered_value_incl_vat = 5; }),
         "Giá trị đã xuất giao thực tế (DN)"},
        {"no delivery", delivered_share_line, {}, "Chưa có phiếu xuất giao (DN)"},
        {"fulfilment", order_fulfilment_line,
         with([](auto& s) { s.sales_order_count = 3, s.sales_order_value = 2'000'000, s.delivered_value_incl_vat = 1'000'000; }),
         "3 SO (2.000.000 đ) · Đạt 50%"},
        {"fulfilment capped", order_fulfilment_line,
         with([](auto& s) { s.sales_order_count = 1, s.sales_order_value = 1, s.delivered_value_incl_vat = 50; }),
         "1 SO (1 đ) · Đạt 1.000%"},
        {"fulfilment without SO", order_fulfilment_line, with([](auto& s) { s.delivered_value_incl_vat = 1; }),
         "Giá trị đã xuất giao thực tế (DN)"},
        {"fulfilment empty", order_fulfilment_line, {}, "Chưa có SO / phiếu xuất giao trong kỳ"},
        {"collection overdue", collection_line,
         with([](auto& s) { s.ar_collected = 1'500'000, s.overdue_customer_count = 2; }),
         "Thực thu kỳ: 1.500.000 đ · 2 quá hạn"},
        {"no collection", collection_line, {}, "Chưa ghi nhận thu tiền trong kỳ"},
        {"payable paid", payable_line,
         with([](auto& s) { s.open_purchase_order_count = 4, s.ap_paid = 20'000, s.overdue_supplier_count = 1; }),
         "4 PO mở · Đã chi 20.000 đ · 1 quá hạn"},
        {"payable open", payable_line, with([](auto& s) { s.open_purchase_order_count = 4; }),
         "4 đơn mua hàng (PO) đang mở"},
        {"payable none", payable_line, {}, "Không có công nợ NCC cần thanh toán gấp"},
        {"margin loss", margin_line, with([](auto& s) { s.delivered_value_excl_vat = 1'000, s.gross_profit = -125; }),
         "Biên lãi thực -12,5% trên doanh thu DN"},
        {"margin", margin_line, with([](auto& s) { s.delivered_value_excl_vat = 3'000, s.gross_profit = 1'000; }),
         "Biên lãi thực 33,3% trên doanh thu DN"},
        {"margin none", margin_line, {}, "Tính theo giá vốn thực nhập (Actual COGS)"},
        {"shortage", shortage_line, with([](auto& s) { s.backorder_demand_count = 3, s.shortage_line_count = 3; }),
         "3 dòng hàng thiếu tồn từ các đơn bán (SO)"},
        {"no shortage", shortage_line, {}, "Không có nhu cầu thiếu tồn cần đặt PO"},
    };
    // Many rows use the same function, so the row name in the message is what tells them apart
    // when one fails.
    for (const Case& c : cases) EXPECT_EQ(c.line(c.s), c.expected) << c.name;

    DashboardStats s;
    // The second argument is the low-stock count. Four low-stock codes give the stock text even
    // with no open order; with both counts at zero the line says that nothing is open; two open
    // orders and no low stock give the text about waiting for goods, which does not print the
    // number.
    EXPECT_EQ(open_order_line(s, 4), "4 mã vật tư chạm ngưỡng tồn tối thiểu");
    EXPECT_EQ(open_order_line(s, 0), "Chưa có đơn mua hàng (PO) đang mở");
    s.open_purchase_order_count = 2;
    EXPECT_EQ(open_order_line(s, 0), "Đơn mua nhà cung cấp chờ nhập kho / xác nhận");
}

// Keeps the order of the cards, because the position on screen is part of what is expected.
std::vector<std::string> ids(const std::vector<KpiCardModel>& cards) {
    std::vector<std::string> out;
    for (const auto& c : cards) out.push_back(c.id);
    return out;
}

// One figures value serves all roles, so differences between the card sets come from the role
// alone. The later blocks change that value in place, which makes the order of the blocks matter.
TEST(DashboardFigures, CardsByRole) {
    DashboardFigures f;
    f.stats.total_quotes = 5;
    f.stats.sales_order_value = 1'000;
    f.stats.delivered_value_incl_vat = 1'100;
    f.stats.ar_outstanding = 2'000;
    f.stats.overdue_customer_count = 1;
    f.stats.overdue_supplier_count = 0;
    f.stats.ap_outstanding = 300;
    f.stats.pending_sourcing_count = 2;
    f.stats.open_purchase_order_count = 1;
    f.stats.gross_profit = -10;

    const auto sales = dashboard_kpi_cards(f, UserRole::Sales, "u-7");
    EXPECT_EQ(ids(sales), (std::vector<std::string>{"kpi-sales-quotes", "pillar-booked-so", "pillar-delivered-dn",
                                                    "pillar-sales-ar"}));
    // The personal title needs a user id that is not blank: "u-7" gets it, a single space gets the
    // wording for the period.
    EXPECT_EQ(sales[0].title, "BÁO GIÁ CỦA BẠN");
    EXPECT_EQ(dashboard_kpi_cards(f, UserRole::Sales, " ")[0].title, "BÁO GIÁ TRONG KỲ");
    EXPECT_EQ(sales[0].value, "5");
    EXPECT_EQ(sales[1].value, "1.000 đ");
    // accent is optional. The order card has one here, with 1.000 đ booked, and the quote card has
    // none at all, which is different from a neutral tone.
    EXPECT_EQ(sales[1].accent, BadgeTone::Success);
    EXPECT_FALSE(sales[0].accent);
    EXPECT_EQ(sales[3].value, "2.000 đ");
    EXPECT_EQ(sales[0].click, ev(K::QuoteList));
    EXPECT_EQ(sales[1].click, ev(K::SalesOrders));
    EXPECT_EQ(sales[2].click, ev(K::WarehouseLink, 2));
    // The flag is expected to be set while one customer is overdue.
    EXPECT_EQ(sales[3].click, ev(K::Customers, 0, true));

    const auto buyer = dashboard_kpi_cards(f, UserRole::Purchasing, "");
    EXPECT_EQ(ids(buyer), (std::vector<std::string>{"kpi-purch-sourcing", "kpi-purch-backorder", "kpi-purch-open-po",
                                                    "kpi-purch-ap"}));
    EXPECT_EQ(buyer[0].sub, "Dòng hàng Sales gửi sang chờ trả giá");
    EXPECT_EQ(buyer[3].value, "300 đ");
    EXPECT_EQ(buyer[0].click, ev(K::ProcurementTab, 0));
    EXPECT_EQ(buyer[1].click, ev(K::ProcurementTab, 1));
    EXPECT_EQ(buyer[2].click, ev(K::ProcurementTab, 2));
    // Supplier debt leads to the same procurement tab as the open orders, so two cards share one
    // click event.
    EXPECT_EQ(buyer[3].click, ev(K::ProcurementTab, 2));

    for (UserRole r : {UserRole::Admin, UserRole::Manager, UserRole::Accountant}) {
        const auto m = dashboard_kpi_cards(f, r, "");
        EXPECT_EQ(ids(m), (std::vector<std::string>{"pillar-delivered-dn", "pillar-ar-collection", "pillar-ap-payable",
                                                    "pillar-actual-cogs-profit"}));
        EXPECT_EQ(m[1].click, ev(K::FinanceTab, 1, true));
        // The flag follows the overdue count: the receivable card above has it because one
        // customer is overdue, the payable card lacks it because no supplier is.
        EXPECT_EQ(m[2].click, ev(K::FinanceTab, 2, false));
        EXPECT_EQ(m[3].click, ev(K::FinanceTab, 3, false));
        EXPECT_EQ(m[3].value, "-10 đ");
        EXPECT_EQ(m[3].value_tone, BadgeTone::Danger);
        EXPECT_EQ(m[3].accent, BadgeTone::Danger);
    }
    // Profit has three states: -10 gives the danger tone, 0 gives neither a tone nor an accent,
    // and 5 gives the success tone.
    f.stats.gross_profit = 0;
    EXPECT_FALSE(dashboard_kpi_cards(f, UserRole::Admin, "")[3].accent);
    EXPECT_FALSE(dashboard_kpi_cards(f, UserRole::Admin, "")[3].value_tone);
    f.stats.gross_profit = 5;
    EXPECT_EQ(dashboard_kpi_cards(f, UserRole::Admin, "")[3].value_tone, BadgeTone::Success);

    // While the summaries are still being read, their figures wait.
    f.later_pending = true;
    // The struct still holds 2.000 receivable and 300 payable, so the placeholder must come from
    // the pending flag and not from a zero. The delivered value does not depend on the summaries
    // and keeps its number.
    const auto waiting = dashboard_kpi_cards(f, UserRole::Admin, "");
    EXPECT_EQ(waiting[1].value, kWaitingFigure);
    EXPECT_EQ(waiting[2].value, kWaitingFigure);
    EXPECT_EQ(waiting[0].value, "1.100 đ");
    EXPECT_EQ(waiting[1].sub, "Chưa ghi nhận thu tiền trong kỳ");  // no overdue count yet
    // The backorder count of Purchasing comes from the summaries as well, so its card waits too.
    EXPECT_EQ(dashboard_kpi_cards(f, UserRole::Purchasing, "")[1].value, kWaitingFigure);
}

// Does for to-do items what ids does for cards, again keeping their order.
std::vector<std::string> item_ids(const std::vector<TodoItemModel>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.id);
    return out;
}

TEST(DashboardFigures, TodoItemsByRoleAndPriority) {
    DashboardFigures f;
    DashboardStats& s = f.stats;
    // With every counter above zero, only the role decides what is left out. The Manager list
    // therefore shows all twelve items in priority order, and the shorter lists of the other roles
    // keep that same relative order.
    s.pending_sourcing_count = s.backorder_demand_count = s.pending_approval_count = s.expiring_quotes_count = 1;
    s.expiring_reservation_count = s.pending_dispatch_count = s.open_rma_count = s.uninvoiced_delivery_count = 1;
    s.pending_deposit_order_count = s.overdue_customer_count = s.overdue_supplier_count = 1;
    // Differs from the other counts, so the "7" checked below can come from this field only.
    f.low_stock_count = 7;
    EXPECT_EQ(item_ids(dashboard_todo_items(f, UserRole::Manager)),
              (std::vector<std::string>{"todo-overdue-ar", "todo-overdue-ap", "todo-pending-approval",
                                        "todo-pending-sourcing", "todo-backorder-demands", "todo-expiring-quotes",
                                        "todo-expiring-reservations", "todo-pending-dispatch-dn", "todo-low-stock",
                                        "todo-pending-deposit-so", "todo-open-rma", "todo-uninvoiced-dn"}));
    EXPECT_EQ(item_ids(dashboard_todo_items(f, UserRole::Sales)),
              (std::vector<std::string>{"todo-expiring-quotes", "todo-expiring-reservations"}));
    EXPECT_EQ(item_ids(dashboard_todo_items(f, UserRole::Accountant)),
              (std::vector<std::string>{"todo-overdue-ar", "todo-overdue-ap", "todo-pending-deposit-so",
                                        "todo-uninvoiced-dn"}));
    // Sourcing and backorders are missing from this list; Purchasing sees them as KPI cards
    // instead.
    EXPECT_EQ(item_ids(dashboard_todo_items(f, UserRole::Purchasing)),
              (std::vector<std::string>{"todo-expiring-reservations", "todo-pending-dispatch-dn", "todo-low-stock",
                                        "todo-open-rma"}));

    const auto admin = dashboard_todo_items(f, UserRole::Admin);
    // Returns a copy, or a default item when the id is absent, so a missing item shows up as a
    // failed comparison and not as a crash.
    const auto find = [&](const char* id) {
        for (const auto& i : admin)
            if (i.id == id) return i;
        return TodoItemModel{};
    };
    EXPECT_EQ(find("todo-low-stock").count, "7");
    EXPECT_EQ(find("todo-low-stock").click, ev(K::WarehouseLink, 0, true));
    EXPECT_EQ(find("todo-pending-approval").click, ev(K::PendingQuotes));
    EXPECT_EQ(find("todo-pending-approval").tone, BadgeTone::Accent);
    EXPECT_EQ(find("todo-uninvoiced-dn").click, ev(K::FinanceTab, 3, true));
    EXPECT_EQ(find("todo-pending-deposit-so").click, ev(K::SalesOrders, 0, true));
    // Opens the same place as the deposit item above; only the flag tells the two requests apart.
    EXPECT_EQ(find("todo-expiring-reservations").click, ev(K::SalesOrders));
    EXPECT_EQ(find("todo-overdue-ap").click, ev(K::FinanceTab, 2, true));
    EXPECT_EQ(find("todo-overdue-ar").tone, BadgeTone::Danger);

    // An item exists only when its count is above zero, so default figures give an empty list.
    EXPECT_TRUE(dashboard_todo_items({}, UserRole::Admin).empty());
    // Pending summaries: their items wait with "…" for the roles that see them.
    DashboardFigures pending;
    pending.later_pending = true;
    // The counts are zero here, yet both overdue items are listed, because zero cannot be told
    // from "not read yet". The deposit and invoice items do not wait for the summaries and stay
    // away. Sales gets nothing below, as neither of its items waits.
    EXPECT_EQ(item_ids(dashboard_todo_items(pending, UserRole::Accountant)),
              (std::vector<std::string>{"todo-overdue-ar", "todo-overdue-ap"}));
    EXPECT_EQ(dashboard_todo_items(pending, UserRole::Accountant)[0].count, kWaitingFigure);
    EXPECT_TRUE(dashboard_todo_items(pending, UserRole::Sales).empty());
}

TEST(DashboardFigures, PurchaseOrderStatusLabels) {
    struct Case {
        const char* status;
        const char* label;
    };
    // The status is matched after trimming and without regard to case, as "SENT" and " Partial "
    // show. Several codes share a label, and an unknown or empty code falls back to the "in
    // progress" text instead of showing the raw value.
    for (const Case& c : std::vector<Case>{{"draft", "Nháp"},
                                           {"ordered", "Đã đặt hàng"},
                                           {"SENT", "Đã đặt hàng"},
                                           {"confirmed", "Đã đặt hàng"},
                                           {" Partial ", "Nhận 1 phần"},
                                           {"partially_received", "Nhận 1 phần"},
                                           {"received", "Đã nhập đủ"},
                                           {"completed", "Đã nhập đủ"},
                                           {"closed", "Đóng đơn"},
                                           {"closed_short", "Đóng thiếu"},
                                           {"cancelled", "Đã hủy"},
                                           {"weird", "Đang xử lý"},
                                           {"", "Đang xử lý"}})
        EXPECT_EQ(po_status_label(c.status), c.label) << c.status;
}

}  // namespace
}  // namespace zarem::ui::dashboard

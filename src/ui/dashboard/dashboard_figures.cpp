/*
 * Turns one set of dashboard figures into the texts, KPI cards, to-do rows and click events to be
 * shown. The functions keep no state: they work from the figures, the role and the user id passed
 * in. The card and to-do builders choose by role, use the line functions for the smaller text, and
 * attach a DashboardEvent saying where a click leads. Figures arrive in two steps; while
 * later_pending is set, the late ones appear as kWaitingFigure, so cards and to-do rows must be
 * built again once the second step is in.
 */
#include "ui/dashboard/dashboard_figures.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/numbers.h"
#include "utils/counts.h"

namespace zarem::ui::dashboard {
namespace {

using app::DashboardEvent;
using K = DashboardEvent::Kind;

// What index and flag mean depends on the kind. Fields beyond these three keep their defaults; a
// request that needs an id or a search text, such as open_purchase_order_request(), sets them
// afterwards.
DashboardEvent event(K kind, std::uint8_t index = 0, bool flag = false) {
    DashboardEvent e;
    e.kind = kind;
    e.index = index;
    e.flag = flag;
    return e;
}

// Indexed by the numeric value of DashboardPeriod, so the rows must follow the enum's order. If
// the period count grows without a new row here, the missing entry is value-initialised and the
// compiler does not complain.
constexpr std::array<PeriodButtonInfo, b2b::kDashboardPeriodCount> kPeriodButtons{{
    {"dash-period-month", "Tháng này"},
    {"dash-period-last-month", "Tháng trước"},
    {"dash-period-quarter", "Quý này"},
    {"dash-period-year", "Năm nay"},
    {"dash-period-all", "Tất cả"},
}};

// Counts are grouped like money: "1.200".
std::string count_text(std::int64_t v) { return format_count(v); }

bool is_approver(UserRole r) { return r == UserRole::Admin || r == UserRole::Manager; }
bool is_operations(UserRole r) { return is_approver(r) || r == UserRole::Purchasing; }

// The share of the booked order value that was delivered, capped so that a
// tiny order value cannot print an absurd percentage.
double delivered_share(const DashboardStats& s) {
    // Divides by sales_order_value, so a caller must first make sure it is above 0, as both
    // callers do. A negative delivered value counts as 0. For example, 500 delivered against 400
    // booked gives 125.0, while 500,000 against 400 would be 125,000 and is cut to 999.9.
    return std::min(static_cast<double>(std::max<std::int64_t>(s.delivered_value_incl_vat, 0)) /
                        static_cast<double>(s.sales_order_value) * 100.0,
                    999.9);
}

// With a count of 3, "X" becomes "X · 3 quá hạn". A count of 0 returns the base unchanged, which
// dashboard_kpi_cards() uses to leave the suffix off while the overdue counts are pending.
std::string with_overdue(std::string base, std::int64_t overdue) {
    return overdue > 0 ? fmt::format("{} · {} quá hạn", base, overdue) : base;
}

}  // namespace

const PeriodButtonInfo& dashboard_period_button(DashboardPeriod period) {
    // A value beyond the table is clamped to the last row, "Tất cả", instead of reading past the
    // end.
    return kPeriodButtons[std::min<std::size_t>(static_cast<std::size_t>(period), kPeriodButtons.size() - 1)];
}

// Unlike is_approver(), this takes in Accountant: accountants get the invoice, deposit and
// overdue-debt to-dos, but not the price approval one.
bool is_management_role(UserRole r) {
    return r == UserRole::Admin || r == UserRole::Manager || r == UserRole::Accountant;
}
bool is_quote_maker_role(UserRole r) {
    return r == UserRole::Admin || r == UserRole::Manager || r == UserRole::Sales;
}
// A Sales user with a blank id does not count as seeing their own data and gets the general Sales
// wording instead of "của bạn".
bool is_own_data_sales(UserRole r, std::string_view user_id) { return r == UserRole::Sales && !is_blank(user_id); }

std::string dashboard_subtitle(UserRole role, std::string_view user_id) {
    if (role == UserRole::Purchasing)
        return "Tác nghiệp mua hàng & kho: hỏi giá chờ xử lý, thiếu tồn backorder, đơn mua mở (PO) và công nợ NCC (AP).";
    // Must stay ahead of the plain Sales test below, which would match the same users and hide
    // this text. Roles other than Purchasing and Sales fall through to the last return.
    if (is_own_data_sales(role, user_id))
        return "Số liệu kinh doanh của bạn: pipeline báo giá, chốt đơn (SO), thực giao (DN) và công nợ phải thu (AR).";
    if (role == UserRole::Sales)
        return "Tiến độ báo giá, chốt đơn (SO), thực giao (DN) và thu hồi công nợ phải thu (AR).";
    return "Chỉ số điều hành cốt lõi (Thực giao DN · Thu hồi AR · Phải trả AP · Lãi gộp thực) và ngoại lệ cần xử lý.";
}

std::string dashboard_period_text(UserRole role, DashboardPeriod period, std::chrono::year_month_day today) {
    // Purchasing is answered before any range is computed, so the chosen period has no effect on
    // its text.
    if (role == UserRole::Purchasing) return "Trạng thái vận hành hiện tại";
    const b2b::DashboardPeriodRange r = b2b::dashboard_period_range(period, today);
    // Either end of the range may be absent. Without a start the text says all time, whatever the
    // end is; with a start alone it reads "từ" and that date. The order of the two checks makes
    // the last line's dereferences valid.
    if (!r.start) return "Kỳ số liệu: Toàn thời gian";
    if (!r.end) return fmt::format("Kỳ số liệu: từ {}", format_date_dmy(*r.start));
    return fmt::format("Kỳ số liệu: {} – {}", format_date_dmy(*r.start), format_date_dmy(*r.end));
}

std::string money_text(std::int64_t amount) { return fmt::format("{} đ", format_thousands_dot(amount)); }

std::string quote_rate_line(const DashboardStats& s) {
    // Also guards the division below against a total of 0.
    if (s.total_quotes <= 0) return "Chưa có báo giá trong kỳ";
    const double rate = static_cast<double>(std::max<std::int64_t>(s.approved_quotes, 0)) /
                        static_cast<double>(s.total_quotes) * 100.0;
    // fmt prints with a point whatever the locale.
    if (std::abs(rate - std::round(rate)) < 0.05)
        return fmt::format("{} đã duyệt ({} tỷ lệ chốt)", s.approved_quotes, format_percent(std::round(rate), 0));
    return fmt::format("{} đã duyệt ({} tỷ lệ chốt)", s.approved_quotes, format_percent(rate, 1));
}

std::string booked_line(const DashboardStats& s) {
    // The number of orders decides, not their value. Once there is an order, the approved quote
    // amount is printed even when it is 0; without orders it has to be above 0 to appear.
    if (s.sales_order_count > 0)
        return fmt::format("{} đơn hàng (SO) · BG duyệt {} đ", format_count(s.sales_order_count),
                           format_thousands_dot(s.approved_revenue));
    if (s.approved_revenue > 0)
        return fmt::format("Chưa lên SO · BG duyệt {} đ", format_thousands_dot(s.approved_revenue));
    return "Chưa có đơn hàng chốt (SO)";
}

std::string delivered_share_line(const DashboardStats& s) {
    // Without a booked value there is no share to work out, and delivered_share() would divide by
    // 0. The text then just tells whether anything was delivered.
    if (s.sales_order_value <= 0)
        return s.delivered_value_incl_vat > 0 ? "Giá trị đã xuất giao thực tế (DN)" : "Chưa có phiếu xuất giao (DN)";
    return fmt::format("Đạt {} giá trị đơn chốt (SO)", format_percent(delivered_share(s), 0));
}

std::string order_fulfilment_line(const DashboardStats& s) {
    // The same guard for delivered_share() as in delivered_share_line(). This version also names
    // the order count and value, because the cards for the management roles have no separate
    // booked-orders card.
    if (s.sales_order_value > 0)
        return fmt::format("{} SO ({} đ) · Đạt {}", format_count(s.sales_order_count), format_thousands_dot(s.sales_order_value),
                           format_percent(delivered_share(s), 0));
    if (s.delivered_value_incl_vat > 0) return "Giá trị đã xuất giao thực tế (DN)";
    return "Chưa có SO / phiếu xuất giao trong kỳ";
}

std::string collection_line(const DashboardStats& s) {
    std::string base = s.ar_collected > 0 ? fmt::format("Thực thu kỳ: {} đ", format_thousands_dot(s.ar_collected))
                                          : std::string("Chưa ghi nhận thu tiền trong kỳ");
    return with_overdue(std::move(base), s.overdue_customer_count);
}

std::string payable_line(const DashboardStats& s) {
    std::string base;
    // A payment made in the period takes precedence, and the open order count is then printed
    // beside it even when it is 0. Otherwise the open orders alone choose the text.
    if (s.ap_paid > 0)
        base = fmt::format("{} PO mở · Đã chi {} đ", format_count(s.open_purchase_order_count), format_thousands_dot(s.ap_paid));
    else if (s.open_purchase_order_count > 0)
        base = fmt::format("{} đơn mua hàng (PO) đang mở", format_count(s.open_purchase_order_count));
    else
        base = "Không có công nợ NCC cần thanh toán gấp";
    return with_overdue(std::move(base), s.overdue_supplier_count);
}

std::string margin_line(const DashboardStats& s) {
    // The base is the delivered value without VAT, whereas the delivered share uses the value with
    // VAT. The test also prevents a division by 0. A loss gives a negative margin: -50 on 1,000 is
    // -5.0.
    if (s.delivered_value_excl_vat > 0)
        return fmt::format("Biên lãi thực {} trên doanh thu DN",
                           format_percent(static_cast<double>(s.gross_profit) /
                                              static_cast<double>(s.delivered_value_excl_vat) * 100.0,
                                          1));
    return "Tính theo giá vốn thực nhập (Actual COGS)";
}

std::string shortage_line(const DashboardStats& s) {
    // The demand count decides whether there is a shortage at all; the number printed afterwards
    // is the count of short lines.
    if (s.backorder_demand_count <= 0) return "Không có nhu cầu thiếu tồn cần đặt PO";
    return fmt::format("{} dòng hàng thiếu tồn từ các đơn bán (SO)", format_count(s.shortage_line_count));
}

std::string open_order_line(const DashboardStats& s, std::int64_t low_stock_count) {
    // Low stock wins over open orders. The test is "not 0" rather than "above 0", matching the
    // rule for the low-stock row in dashboard_todo_items().
    if (low_stock_count != 0) return fmt::format("{} mã vật tư chạm ngưỡng tồn tối thiểu", format_count(low_stock_count));
    if (s.open_purchase_order_count > 0) return "Đơn mua nhà cung cấp chờ nhập kho / xác nhận";
    return "Chưa có đơn mua hàng (PO) đang mở";
}

// The Sales and Purchasing branches each return their own four cards; every other role gets the
// four at the end. Cards appear in the order they are pushed.
std::vector<KpiCardModel> dashboard_kpi_cards(const DashboardFigures& f, UserRole role, std::string_view user_id) {
    const DashboardStats& s = f.stats;
    const bool waiting = f.later_pending;
    // A figure of the summaries shows "…" until the second step brings it;
    // a line made of it alone waits too, a line that only adds an overdue
    // count to known figures shows without it.
    DashboardStats known = s;
    // These two counts feed the overdue suffixes and also the click flags below. Zeroing them in
    // the copy keeps both off until the real counts arrive, while s still holds the figures as
    // given.
    if (waiting) {
        known.overdue_customer_count = 0;
        known.overdue_supplier_count = 0;
    }
    // While waiting, the value passed in is ignored, so whatever the field holds in the meantime
    // is never shown as if it were a real amount.
    const auto later_money = [&](std::int64_t v) { return waiting ? std::string(kWaitingFigure) : money_text(v); };
    const auto later_count = [&](std::int64_t v) { return waiting ? std::string(kWaitingFigure) : count_text(v); };
    std::vector<KpiCardModel> cards;
    if (role == UserRole::Sales) {
        cards.push_back({"kpi-sales-quotes",
                         is_own_data_sales(role, user_id) ? "BÁO GIÁ CỦA BẠN" : "BÁO GIÁ TRONG KỲ",
                         count_text(s.total_quotes), quote_rate_line(s), event(K::QuoteList), {}, {}});
        cards.push_back({"pillar-booked-so", "DOANH SỐ CHỐT (SO)", money_text(s.sales_order_value), booked_line(s),
                         event(K::SalesOrders), BadgeTone::Success, {}});
        cards.push_back({"pillar-delivered-dn", "THỰC GIAO (DN)", money_text(s.delivered_value_incl_vat),
                         delivered_share_line(s), event(K::WarehouseLink, 2), {}, {}});
        // The amount waits, but the line is built from known, so the collected sum shows at once.
        // The flag of the click is set only when the overdue count has arrived and is above 0.
        cards.push_back({"pillar-sales-ar", "CÔNG NỢ PHẢI THU (AR)", later_money(s.ar_outstanding),
                         collection_line(known), event(K::Customers, 0, known.overdue_customer_count > 0), {}, {}});
        return cards;
    }
    if (role == UserRole::Purchasing) {
        cards.push_back({"kpi-purch-sourcing", "HỎI GIÁ CHỜ XỬ LÝ", count_text(s.pending_sourcing_count),
                         s.pending_sourcing_count > 0 ? "Dòng hàng Sales gửi sang chờ trả giá"
                                                      : "Không có yêu cầu hỏi giá tồn đọng",
                         event(K::ProcurementTab, 0), {}, {}});
        // Both the count and its line wait here, since shortage_line() would otherwise report no
        // shortage from a count that has not arrived.
        cards.push_back({"kpi-purch-backorder", "HÀNG THIẾU CẦN MUA", later_count(s.backorder_demand_count),
                         waiting ? std::string(kWaitingFigure) : shortage_line(s), event(K::ProcurementTab, 1), {}, {}});
        cards.push_back({"kpi-purch-open-po", "ĐƠN MUA ĐANG MỞ (PO)", count_text(s.open_purchase_order_count),
                         open_order_line(s, f.low_stock_count), purchase_orders_request(), {}, {}});
        cards.push_back({"kpi-purch-ap", "PHẢI TRẢ NCC (AP)", later_money(s.ap_outstanding), payable_line(known),
                         purchase_orders_request(), {}, {}});
        return cards;
    }
    cards.push_back({"pillar-delivered-dn", "THỰC GIAO (DN)", money_text(s.delivered_value_incl_vat),
                     order_fulfilment_line(s), event(K::WarehouseLink, 2), {}, {}});
    cards.push_back({"pillar-ar-collection", "THỰC THU & PHẢI THU (AR)", later_money(s.ar_outstanding),
                     collection_line(known), event(K::FinanceTab, 1, known.overdue_customer_count > 0), {}, {}});
    cards.push_back({"pillar-ap-payable", "PHẢI TRẢ NCC (AP)", later_money(s.ap_outstanding), payable_line(known),
                     event(K::FinanceTab, 2, known.overdue_supplier_count > 0), {}, {}});
    KpiCardModel profit{"pillar-actual-cogs-profit", "LÃI GỘP THỰC (ACTUAL COGS)", money_text(s.gross_profit),
                        margin_line(s), event(K::FinanceTab, 3, false), {}, {}};
    // A profit of exactly 0 leaves both tones unset. Above 0 both become Success and below 0 both
    // become Danger, so the accent and the value agree.
    if (s.gross_profit != 0) {
        const BadgeTone tone = s.gross_profit > 0 ? BadgeTone::Success : BadgeTone::Danger;
        profit.accent = tone;
        profit.value_tone = tone;
    }
    cards.push_back(std::move(profit));
    return cards;
}

std::vector<TodoItemModel> dashboard_todo_items(const DashboardFigures& f, UserRole role) {
    const DashboardStats& s = f.stats;
    struct Row {
        const char* id;
        const char* title;
        const char* description;
        BadgeTone tone;
        // Lower numbers come first in the list; the rows below use 0 for overdue debts up to 3 for
        // the least pressing work.
        std::uint8_t priority;
        // Already decided for the role passed in when the table is filled, so the loop has no role
        // logic of its own.
        bool for_role;
        std::int64_t count;
        bool later;  // a figure of the second step
        DashboardEvent click;
    };
    const bool management = is_management_role(role);
    // Built anew on each call because the counts and the role flags come from the arguments. The
    // order of the rows matters: it settles the order among equal priorities.
    const Row rows[] = {
        {"todo-pending-sourcing", "Hỏi giá chờ xử lý", "Dòng hàng Sales gửi sang Mua hàng chờ trả giá",
         BadgeTone::Warning, 2, is_approver(role), s.pending_sourcing_count, false, event(K::ProcurementTab, 0)},
        {"todo-backorder-demands", "Thiếu tồn chờ đặt PO", "Nhu cầu backorder từ Đơn hàng (SO) cần lập đơn mua NCC",
         BadgeTone::Warning, 2, is_approver(role), s.backorder_demand_count, true, event(K::ProcurementTab, 1)},
        {"todo-pending-approval", "Báo giá chờ duyệt giá", "Vượt trần chiết khấu hoặc thấp hơn giá sàn (Margin Gate)",
         BadgeTone::Accent, 1, is_approver(role), s.pending_approval_count, false, event(K::PendingQuotes)},
        {"todo-expiring-quotes", "Báo giá sắp hết hạn", "Cần theo dõi chốt khách hoặc gia hạn hiệu lực báo giá",
         BadgeTone::Warning, 2, is_quote_maker_role(role), s.expiring_quotes_count, false, event(K::ExpiringQuotes)},
        {"todo-expiring-reservations", "Giữ kho SO sắp hết hạn",
         "Đơn hàng giữ tồn trong 24h tới cần xuất giao hoặc gia hạn", BadgeTone::Warning, 2,
         role != UserRole::Accountant, s.expiring_reservation_count, false, event(K::SalesOrders)},
        {"todo-pending-dispatch-dn", "Phiếu xuất chờ kho xuất", "Yêu cầu xuất kho từ Kinh doanh chờ kho xác nhận trừ tồn",
         BadgeTone::Warning, 2, is_operations(role), s.pending_dispatch_count, false, event(K::WarehouseLink, 2)},
        {"todo-low-stock", "Vật tư chạm ngưỡng tồn tối thiểu",
         "Kiểm tra tồn khả dụng trong kho để bổ sung kế hoạch mua hàng", BadgeTone::Warning, 2, is_operations(role),
         f.low_stock_count, false, event(K::WarehouseLink, 0, true)},
        {"todo-open-rma", "Phiếu RMA đang xử lý", "Hàng trả lại / bảo hành / đổi nóng chưa đóng phiếu", BadgeTone::Info,
         3, is_operations(role), s.open_rma_count, false, event(K::WarehouseLink, 3)},
        {"todo-uninvoiced-dn", "DN chờ xuất HĐĐT", "Phiếu xuất giao thực tế chưa khóa số hóa đơn điện tử",
         BadgeTone::Info, 3, management, s.uninvoiced_delivery_count, false, event(K::FinanceTab, 3, true)},
        {"todo-pending-deposit-so", "Đơn hàng chờ xác nhận cọc", "SO yêu cầu đặt cọc cần kế toán xác nhận thu tiền",
         BadgeTone::Warning, 2, management, s.pending_deposit_order_count, false, event(K::SalesOrders, 0, true)},
        {"todo-overdue-ar", "Công nợ phải thu quá hạn (AR)",
         "Khách hàng có đơn quá hạn thanh toán cần đối chiếu & thu hồi", BadgeTone::Danger, 0, management,
         s.overdue_customer_count, true, event(K::FinanceTab, 1, true)},
        {"todo-overdue-ap", "Công nợ phải trả quá hạn (AP)",
         "Nhà cung cấp quá hạn thanh toán cần đối chiếu & lập phiếu chi", BadgeTone::Danger, 0, management,
         s.overdue_supplier_count, true, event(K::FinanceTab, 2, true)},
    };
    std::vector<TodoItemModel> items;
    for (const Row& r : rows) {
        if (!r.for_role) continue;
        // A late row is listed with the waiting mark whatever its count holds, so it can disappear
        // again if the second step brings 0. The role test comes first, so nobody sees a waiting
        // row that is not meant for them.
        const bool waiting = r.later && f.later_pending;
        // The low-stock count is shown whenever it is not 0; the others when above 0.
        const bool shown = waiting || (r.id == std::string_view("todo-low-stock") ? r.count != 0 : r.count > 0);
        if (!shown) continue;
        items.push_back({r.id, r.title, r.description, r.tone, r.priority,
                         waiting ? std::string(kWaitingFigure) : count_text(r.count), r.click});
    }
    // The sort has to be stable so that equal priorities keep the table's order. With every row
    // shown, the two overdue debts (0) come first, then price approval (1), then the rows of
    // priority 2 from sourcing to deposits, and last RMA and uninvoiced deliveries (3).
    std::stable_sort(items.begin(), items.end(),
                     [](const TodoItemModel& a, const TodoItemModel& b) { return a.priority < b.priority; });
    return items;
}

std::string_view po_status_label(std::string_view status) {
    // Trimmed and lowered, so " Sent " is read as "sent". An empty or unknown status matches
    // nothing below and ends as "Đang xử lý".
    const std::string code = ascii_lower(trim_text(status));
    if (code == "draft") return "Nháp";
    // Several codes share one label here and below, so a label cannot be turned back into its
    // status.
    if (code == "ordered" || code == "sent" || code == "confirmed") return "Đã đặt hàng";
    if (code == "partially_received" || code == "partial") return "Nhận 1 phần";
    if (code == "received" || code == "completed") return "Đã nhập đủ";
    if (code == "closed") return "Đóng đơn";
    if (code == "closed_short") return "Đóng thiếu";
    if (code == "cancelled") return "Đã hủy";
    return "Đang xử lý";
}

DashboardEvent open_quote_request(std::int64_t quote_id) {
    DashboardEvent e = event(K::OpenQuote);
    e.id = quote_id;
    return e;
}
// Leads to the same tab as purchase_orders_request(), index 2, but adds the id and the code of one
// order. If that index changes, both functions must change together.
DashboardEvent open_purchase_order_request(std::int64_t po_id, std::string po_code) {
    DashboardEvent e = event(K::ProcurementTab, 2);
    e.id = po_id;
    e.search = std::move(po_code);
    return e;
}
DashboardEvent new_quote_request() { return event(K::NewQuote); }
DashboardEvent quote_list_request() { return event(K::QuoteList); }
// Carries no id or search text, so it names the tab and no particular order. The Purchasing cards
// for open orders and payables use it as their click.
DashboardEvent purchase_orders_request() { return event(K::ProcurementTab, 2); }
DashboardEvent catalog_request() { return event(K::Catalog); }

}  // namespace zarem::ui::dashboard

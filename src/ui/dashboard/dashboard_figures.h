#pragma once
// What the dashboard draws, worked out from its state without widgets: the
// header and period texts by role, the four key-figure cards of the role
// with their lines, the to-do items, and the labels of the recent
// purchase orders. Every click target carries the one navigation request
// it sends to the shell.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/dashboard_load.h"
#include "models/codes.h"
#include "ui/app/shell_controller.h"

namespace zarem::ui::dashboard {

using b2b::DashboardPeriod;
using b2b::DashboardStats;

struct PeriodButtonInfo {
    const char* id;
    const char* label;
};
const PeriodButtonInfo& dashboard_period_button(DashboardPeriod period);

// Admin, Manager, Accountant.
bool is_management_role(UserRole role);
// Admin, Manager, Sales.
bool is_quote_maker_role(UserRole role);
// A Sales user with an id: the figures are his own.
bool is_own_data_sales(UserRole role, std::string_view user_id);

std::string dashboard_subtitle(UserRole role, std::string_view user_id);
// "Kỳ số liệu: …" (DD/MM/YYYY), or Purchasing's fixed text.
std::string dashboard_period_text(UserRole role, DashboardPeriod period, std::chrono::year_month_day today);

// The figures a card or item reads, with whether the second step of the
// load still has to bring them.
struct DashboardFigures {
    DashboardStats stats;
    std::int64_t low_stock_count = 0;
    bool later_pending = false;
};

inline constexpr const char* kWaitingFigure = "…";

struct KpiCardModel {
    std::string id;
    std::string title;
    std::string value;
    std::string sub;
    app::DashboardEvent click;
    std::optional<BadgeTone> accent;      // the 3 px bar
    std::optional<BadgeTone> value_tone;  // the value drawn in the tone's text colour
};
std::vector<KpiCardModel> dashboard_kpi_cards(const DashboardFigures& f, UserRole role, std::string_view user_id);

// The lines under the card values (the first matching case).
std::string quote_rate_line(const DashboardStats& s);
std::string booked_line(const DashboardStats& s);
std::string delivered_share_line(const DashboardStats& s);
std::string order_fulfilment_line(const DashboardStats& s);
std::string collection_line(const DashboardStats& s);
std::string payable_line(const DashboardStats& s);
std::string margin_line(const DashboardStats& s);
std::string shortage_line(const DashboardStats& s);
std::string open_order_line(const DashboardStats& s, std::int64_t low_stock_count);

struct TodoItemModel {
    std::string id;
    std::string title;
    std::string description;
    BadgeTone tone = BadgeTone::Neutral;
    std::uint8_t priority = 0;
    std::string count;  // a plain integer, or "…" while it is still to come
    app::DashboardEvent click;
};
// The items of the role whose count holds, by priority (equal priorities in
// table order). An item whose count is still to come is listed with "…".
std::vector<TodoItemModel> dashboard_todo_items(const DashboardFigures& f, UserRole role);

// The label of a purchase-order status (trimmed, lower-cased).
std::string_view po_status_label(std::string_view status);

// Requests of the recent-documents card.
app::DashboardEvent open_quote_request(std::int64_t quote_id);
app::DashboardEvent open_purchase_order_request(std::int64_t po_id, std::string po_code);
app::DashboardEvent new_quote_request();
app::DashboardEvent quote_list_request();
app::DashboardEvent purchase_orders_request();
app::DashboardEvent catalog_request();

// "1.500.000 đ".
std::string money_text(std::int64_t amount);

}  // namespace zarem::ui::dashboard

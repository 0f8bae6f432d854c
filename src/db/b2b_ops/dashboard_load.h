#pragma once
// Everything the dashboard shows, gathered in one background load: the
// figures of the chosen period, the low-stock count and the newest
// documents of the role. The load comes in two steps so the dashboard can
// draw its period figures and lists while the slow receivable, payable and
// shortage summaries are still being read.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/b2b_ops/dashboard_stats.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/business_records.h"
#include "models/quote_records.h"
#include "models/result.h"

namespace zarem::b2b {

enum class DashboardPeriod : std::uint8_t {
    ThisMonth = 0,
    LastMonth = 1,
    ThisQuarter = 2,
    ThisYear = 3,
    AllTime = 4,
};
inline constexpr std::size_t kDashboardPeriodCount = 5;

// "YYYY-MM-DD" texts; only the previous month has an end (its last day).
struct DashboardPeriodRange {
    std::optional<std::string> start;
    std::optional<std::string> end;
    bool operator==(const DashboardPeriodRange&) const = default;
};
DashboardPeriodRange dashboard_period_range(DashboardPeriod period, std::chrono::year_month_day date);

// Today's local date from the installed clock.
std::chrono::year_month_day dashboard_today();

struct DashboardLoadRequest {
    std::string user_id;
    std::optional<std::string> period_start;
    // The first day after the period (the first of the current month for the
    // previous month): the figures are taken since the start and since this
    // day and subtracted.
    std::optional<std::string> period_end;
    db::SharedDatabase database;
    UserRole role = UserRole::Sales;
    bool operator==(const DashboardLoadRequest& o) const {
        return user_id == o.user_id && period_start == o.period_start && period_end == o.period_end &&
               role == o.role;
    }
};
DashboardLoadRequest make_dashboard_load_request(const db::SharedDatabase& database, UserRole role,
                                                 std::string user_id, DashboardPeriod period,
                                                 std::chrono::year_month_day today);

struct DashboardData {
    std::vector<Quote> recent_quotes;  // at most 8, newest first; none for Purchasing
    DashboardStats stats;
    std::int64_t low_stock_count = 0;
    std::vector<PurchaseOrder> recent_purchase_orders;  // at most 8, Purchasing only
    // Set on the first step: the receivable, payable and shortage figures
    // (ar_outstanding, overdue_customer_count, ap_outstanding,
    // overdue_supplier_count, backorder_demand_count, shortage_line_count)
    // are still to come.
    bool later_figures_pending = false;
};
inline constexpr std::size_t kDashboardRecentLimit = 8;

// The first step: the data with the later figures pending, and the pass the
// second step completes (its open balances of walk-in orders and purchase
// orders are read by the second step, beside the summaries).
struct DashboardFirstStep {
    DashboardData data;
    DashboardFirstHalf now_pass;
};
Result<DashboardFirstStep> load_dashboard_first_step(const DashboardLoadRequest& request);
// The second step: the first step's data completed.
Result<DashboardData> load_dashboard_second_step(
    const DashboardLoadRequest& request, DashboardFirstStep first,
    const DashboardSummaryReaders& readers = default_dashboard_summary_readers());

// Both steps, one after the other.
Result<DashboardData> load_dashboard_data(const DashboardLoadRequest& request);

}  // namespace zarem::b2b

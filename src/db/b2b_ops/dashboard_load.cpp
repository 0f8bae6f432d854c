#include "db/b2b_ops/dashboard_load.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/b2b_ops/purchase_orders.h"
#include "db/quotes.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using namespace std::chrono;

std::string first_of_month(int year, unsigned month) { return fmt::format("{:04}-{:02}-01", year, month); }

std::string ymd(year_month_day d) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

// The newest quotations that are not superseded, as the quotation list
// reads them (same header select and owner rule), but only as many as the
// card shows: the list itself reads every header, 100 000 of them on a big
// file, to keep eight.
Result<std::vector<Quote>> recent_quotes(const db::SharedDatabase& shared, UserRole role, std::string_view user_id) {
    const std::string uid = trim_text(user_id);
    // A Sales session without an id sees no quotation, as in the list.
    if (role == UserRole::Sales && uid.empty()) return std::vector<Quote>{};
    static const std::string all = std::string(db::kQuoteHeaderSelect) +
                                   " WHERE TRIM(q.status) COLLATE NOCASE <> 'superseded' ORDER BY q.id DESC LIMIT ?2";
    static const std::string own = std::string(db::kQuoteHeaderSelect) +
                                   " WHERE TRIM(q.status) COLLATE NOCASE <> 'superseded'"
                                   " AND LOWER(TRIM(q.created_by_id)) = LOWER(?1) ORDER BY q.id DESC LIMIT ?2";
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(role == UserRole::Sales ? own : all));
    if (role == UserRole::Sales) ZTRY(st.bind(1, uid));
    ZTRY(st.bind(2, static_cast<std::int64_t>(kDashboardRecentLimit)));
    return db::collect_quote_rows(st);
}

}  // namespace

DashboardPeriodRange dashboard_period_range(DashboardPeriod period, year_month_day date) {
    const int y = static_cast<int>(date.year());
    const unsigned m = static_cast<unsigned>(date.month());
    DashboardPeriodRange r;
    switch (period) {
        case DashboardPeriod::ThisMonth: r.start = first_of_month(y, m); break;
        case DashboardPeriod::LastMonth: {
            const year_month_day first{date.year(), date.month(), day(1)};
            year_month_day last = first;
            if (first.ok()) {
                const year_month_day before{sys_days(first) - days(1)};
                if (before.ok()) last = before;
            }
            r.start = first_of_month(static_cast<int>(last.year()), static_cast<unsigned>(last.month()));
            r.end = ymd(last);
            break;
        }
        case DashboardPeriod::ThisQuarter: r.start = first_of_month(y, m - ((m - 1) % 3)); break;
        case DashboardPeriod::ThisYear: r.start = fmt::format("{:04}-01-01", y); break;
        case DashboardPeriod::AllTime: break;
    }
    return r;
}

year_month_day dashboard_today() {
    const auto clock = current_clock();
    const LocalDateTime local = clock->local_at(clock->utc_now());
    return year_month_day{year(local.year), month(static_cast<unsigned>(local.month)),
                          day(static_cast<unsigned>(local.day))};
}

DashboardLoadRequest make_dashboard_load_request(const db::SharedDatabase& database, UserRole role,
                                                 std::string user_id, DashboardPeriod period,
                                                 year_month_day today) {
    DashboardLoadRequest r;
    r.user_id = std::move(user_id);
    r.database = database;
    r.role = role;
    const DashboardPeriodRange range = dashboard_period_range(period, today);
    r.period_start = range.start;
    // The shown end is the period's last day; the load subtracts what was
    // counted from the first day of this month on.
    if (range.end)
        r.period_end = first_of_month(static_cast<int>(today.year()), static_cast<unsigned>(today.month()));
    return r;
}

Result<DashboardFirstStep> load_dashboard_first_step(const DashboardLoadRequest& request) {
    DashboardFirstStep out;
    const db::SharedDatabase& db = request.database;
    // The open balances of walk-in orders and purchase orders only complete
    // the receivable and payable totals of the second step, so that step
    // reads them, beside the summaries they are added to: the figures shown
    // first come a fifth sooner.
    constexpr DashboardFigures kShownFirst = DashboardFigures::WithoutWalkInBalances;
    if (!request.period_start) {
        out.now_pass =
            ZTRY(load_dashboard_stats_first_half(db, request.role, request.user_id, std::nullopt, kShownFirst));
    } else if (!request.period_end) {
        out.now_pass = ZTRY(load_dashboard_stats_first_half(db, request.role, request.user_id,
                                                            std::string_view(*request.period_start), kShownFirst));
    } else {
        // One pass over both starts: the period figures since the start less
        // those since the end; everything that is "now" is read once.
        out.now_pass = ZTRY(load_dashboard_stats_first_half_ended(
            db, request.role, request.user_id, *request.period_start, *request.period_end, kShownFirst));
    }
    out.data.stats = out.now_pass.stats;
    out.data.later_figures_pending = true;

    auto low = count_low_stock_items(db);
    out.data.low_stock_count = low ? std::max<std::int64_t>(*low, 0) : 0;

    if (request.role == UserRole::Purchasing) {
        auto orders = ZTRY(list_purchase_orders(db));
        if (orders.size() > kDashboardRecentLimit) orders.resize(kDashboardRecentLimit);
        out.data.recent_purchase_orders = std::move(orders);
    } else {
        out.data.recent_quotes = ZTRY(recent_quotes(db, request.role, request.user_id));
    }
    return out;
}

Result<DashboardData> load_dashboard_second_step(const DashboardLoadRequest& request, DashboardFirstStep first,
                                                 const DashboardSummaryReaders& readers) {
    const DashboardWalkInBalances walk_ins =
        ZTRY(load_dashboard_walk_in_balances(request.database, request.role, request.user_id));
    first.now_pass.walk_in_receivable = walk_ins.receivable;
    first.now_pass.walk_in_payable = walk_ins.payable;
    const DashboardSecondHalf second =
        ZTRY(load_dashboard_stats_second_half(request.database, request.role, request.user_id, first.now_pass, readers));
    apply_dashboard_second_half(first.data.stats, second);
    first.data.later_figures_pending = false;
    return std::move(first.data);
}

Result<DashboardData> load_dashboard_data(const DashboardLoadRequest& request) {
    DashboardFirstStep first = ZTRY(load_dashboard_first_step(request));
    return load_dashboard_second_step(request, std::move(first));
}

}  // namespace zarem::b2b

#pragma once
// The dashboard's key figures and to-do counts of one role, user and period,
// read from the documents in one read-only pass. The pass has two halves:
// the first holds the connection lock for all its statements (so no write of
// another task falls between them), the second reads the receivable,
// payable and shortage summaries, each of which takes the lock itself. The
// dashboard shows the first half as soon as it is done, since the summaries
// are by far the slowest part.
//
// A Sales user sees only his own documents; a Sales user without an id sees
// none of them (an unidentified session must not see every receivable).
// Purchasing gets no sales money figures, Sales no purchasing figures, and
// only Admin, Manager and Accountant get the gross profit.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/payable_summaries.h"
#include "db/b2b_ops/shortages.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::b2b {

// Money in whole đồng. "Period" figures count only the documents dated on or
// after the period's first date when one is given; the others are what is
// open now.
struct DashboardStats {
    std::int64_t total_quotes = 0;              // period
    std::int64_t approved_quotes = 0;           // period
    std::int64_t pending_quotes = 0;
    std::int64_t approved_revenue = 0;          // period
    std::int64_t customer_count = 0;
    std::int64_t catalog_item_count = 0;
    std::int64_t sales_order_count = 0;         // period
    std::int64_t sales_order_value = 0;         // period
    std::int64_t delivered_value_incl_vat = 0;  // period
    std::int64_t delivered_value_excl_vat = 0;  // period
    std::int64_t ar_collected = 0;              // period
    std::int64_t ar_outstanding = 0;            // second half
    std::int64_t ap_outstanding = 0;            // second half
    std::int64_t ap_paid = 0;                   // period
    std::int64_t gross_profit = 0;              // period, may be negative
    std::int64_t pending_sourcing_count = 0;
    std::int64_t pending_approval_count = 0;
    std::int64_t expiring_quotes_count = 0;
    std::int64_t expiring_reservation_count = 0;
    std::int64_t backorder_demand_count = 0;    // second half
    std::int64_t shortage_line_count = 0;       // second half
    std::int64_t open_purchase_order_count = 0;
    std::int64_t uninvoiced_delivery_count = 0;
    std::int64_t open_rma_count = 0;
    std::int64_t overdue_customer_count = 0;    // second half
    std::int64_t overdue_supplier_count = 0;    // second half
    std::int64_t pending_deposit_order_count = 0;
    std::int64_t pending_dispatch_count = 0;
    bool operator==(const DashboardStats&) const = default;
};

// Which figures the first half computes: all of them, or only the period
// figures (quotations, orders, deliveries with the gross profit, receipts and
// supplier payments), for a pass whose figures are only subtracted from
// another's; or every figure but without the open balances of walk-in orders
// and purchase orders (walk_in_receivable and walk_in_payable stay 0), which
// only the second half adds to its summaries: a load that shows the first
// half before the summaries reads them beside the summaries
// (load_dashboard_walk_in_balances).
enum class DashboardFigures : std::uint8_t { All, PeriodOnly, WithoutWalkInBalances };

// The first half: every field but the six of the second half, which stay 0.
// It also carries what the second half adds the summaries to: the open
// receivables of orders without a customer and the open payables of
// purchase orders without a supplier, which no summary covers.
struct DashboardFirstHalf {
    DashboardStats stats;
    std::int64_t walk_in_receivable = 0;
    std::int64_t walk_in_payable = 0;
};

// The six figures of the second half.
struct DashboardSecondHalf {
    std::int64_t ar_outstanding = 0;
    std::int64_t overdue_customer_count = 0;
    std::int64_t ap_outstanding = 0;
    std::int64_t overdue_supplier_count = 0;
    std::int64_t backorder_demand_count = 0;
    std::int64_t shortage_line_count = 0;
    bool operator==(const DashboardSecondHalf&) const = default;
};

// The readers of the second half (tests and the dashboard load give slow or
// failing ones; the defaults read the database).
struct DashboardSummaryReaders {
    std::function<Result<std::vector<CustomerCreditSummary>>(const db::SharedDatabase&, UserRole,
                                                             std::string_view)>
        customer_credit;
    std::function<Result<std::vector<SupplierApSummary>>(const db::SharedDatabase&)> supplier_payables;
    std::function<Result<std::vector<StockShortageLine>>(const db::SharedDatabase&)> stock_shortages;
};
DashboardSummaryReaders default_dashboard_summary_readers();

// `since` is the period's first date "YYYY-MM-DD" (a longer text is cut to
// its first ten bytes, blanks or none mean all dates).
Result<DashboardFirstHalf> load_dashboard_stats_first_half(const db::SharedDatabase& shared,
                                                           UserRole role, std::string_view user_id,
                                                           std::optional<std::string_view> since,
                                                           DashboardFigures figures = DashboardFigures::All);

// The first half of a period that ended: `since` its first date, `until`
// the first date after it. Its period figures are those since `since` less
// those since `until`, each side clamped as a pass clamps it (see
// keep_dashboard_period_difference); every other figure is what is open
// now. One pass: each period statement sums both sides at once.
// `figures` is All or WithoutWalkInBalances.
Result<DashboardFirstHalf> load_dashboard_stats_first_half_ended(const db::SharedDatabase& shared,
                                                                 UserRole role, std::string_view user_id,
                                                                 std::string_view since, std::string_view until,
                                                                 DashboardFigures figures = DashboardFigures::All);

// The open balances of orders without a customer and of purchase orders
// without a supplier, as the first half reads them (the same role gates and
// owner scope), under a lock hold of their own.
struct DashboardWalkInBalances {
    std::int64_t receivable = 0;
    std::int64_t payable = 0;
};
Result<DashboardWalkInBalances> load_dashboard_walk_in_balances(const db::SharedDatabase& shared, UserRole role,
                                                                std::string_view user_id);

// Into `into`'s period figures: those of `since_start` less those of
// `since_end`, each raised to 0 (a document deleted between two reads must
// not show as a negative count), except the gross profit, which may really
// be negative.
void keep_dashboard_period_difference(DashboardStats& into, const DashboardStats& since_start,
                                      const DashboardStats& since_end);

Result<DashboardSecondHalf> load_dashboard_stats_second_half(
    const db::SharedDatabase& shared, UserRole role, std::string_view user_id,
    const DashboardFirstHalf& first, const DashboardSummaryReaders& readers = default_dashboard_summary_readers());

void apply_dashboard_second_half(DashboardStats& stats, const DashboardSecondHalf& second);

// Both halves, one after the other.
Result<DashboardStats> load_dashboard_stats(const db::SharedDatabase& shared, UserRole role,
                                            std::string_view user_id,
                                            std::optional<std::string_view> since);
// All dates.
Result<DashboardStats> load_dashboard_stats_unscoped(const db::SharedDatabase& shared, UserRole role,
                                                     std::string_view user_id);

// The to-do counts the sidebar's badges show, each read by its own count
// (the same figures as the dashboard's of all dates, without its sums).
struct DashboardBadgeCounts {
    std::int64_t pending_approval = 0;
    std::int64_t pending_deposit = 0;
    std::int64_t pending_sourcing = 0;
    std::int64_t backorder_demand = 0;
    std::int64_t pending_dispatch = 0;
    std::int64_t open_rma = 0;
    std::int64_t overdue_customer = 0;
    std::int64_t overdue_supplier = 0;
    std::int64_t uninvoiced_delivery = 0;
    bool operator==(const DashboardBadgeCounts&) const = default;
};
// The three badges that settle money or share stock out (tests and the
// benchmarks give others; the defaults read the database).
struct DashboardBadgeReaders {
    std::function<Result<std::int64_t>(const db::SharedDatabase&, UserRole, std::string_view)> overdue_customers;
    std::function<Result<std::int64_t>(const db::SharedDatabase&)> overdue_suppliers;
    std::function<Result<std::int64_t>(const db::SharedDatabase&)> backorders;
};
DashboardBadgeReaders default_dashboard_badge_readers();

Result<DashboardBadgeCounts> load_dashboard_badge_counts(
    const db::SharedDatabase& shared, UserRole role, std::string_view user_id,
    const DashboardBadgeReaders& readers = default_dashboard_badge_readers());

// Catalog items with a minimum stock above 0 whose free stock (stock less
// reserved, at least 0) is at or below it.
Result<std::int64_t> count_low_stock_items(const db::SharedDatabase& shared);

// The period's first date as the pass uses it: trimmed, cut to ten bytes
// when byte ten starts a character, empty for none.
std::string normalize_dashboard_since(std::optional<std::string_view> since);

}  // namespace zarem::b2b

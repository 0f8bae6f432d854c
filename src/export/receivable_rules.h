#pragma once
// Receivable rules shared by the AR statement and the AR reconciliation
// workbook: how much of a sales order counts as delivered, and how old the
// open balance is.
#include <cstdint>
#include <span>
#include <string_view>

#include "export/export_records.h"
#include "models/business_records.h"

namespace zarem {

// The part of the order's total that counts as delivered (whole đồng), from
// the sums of ordered and delivered quantities of its lines. Cancelled
// orders count 0; otherwise the total scaled by delivered/ordered; an order
// without quantities counts 0 while it is still before delivery (confirmed,
// draft, pending_deposit, pending, reserved) and in full afterwards.
std::int64_t sales_order_delivered_value(const SalesOrder& order);

// The order's delivered value as the customer's summary counts it: its
// delivered lines when the summary breaks its total down by order (so the
// rows add up to the summary), else sales_order_delivered_value. Cancelled
// orders count 0.
std::int64_t sales_order_delivered_value(const ExportCreditSummary& summary, const SalesOrder& order);

struct ArAgingBuckets {
    std::int64_t days_0_30 = 0, days_31_60 = 0, over_60 = 0;
    bool operator==(const ArAgingBuckets&) const = default;
};

// The AR balance split by age. Precomputed amounts of the summary win; else
// the open delivered value of each order is aged from its due date (order
// date + terms) to the statement date, and the buckets are fitted to the
// balance oldest first.
ArAgingBuckets compute_ar_aging_buckets(const ExportCreditSummary& summary, std::span<const SalesOrder> orders,
                                        std::int32_t payment_terms_days, std::string_view statement_date);

}  // namespace zarem

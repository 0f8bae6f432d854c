#pragma once
// Plain inputs of the document writers that have no stored record of their
// own: the receivable figures of one customer and the allocation lines of a
// payment as the voucher prints them. The views fill them from the credit
// computation and the payment's allocations.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace zarem {

// The receivable figures of one customer that documents read (named as the
// fields of the credit summary); VND in 64 bits.
struct ExportCreditSummary {
    std::int64_t customer_id = 0;
    std::string customer_name;
    std::int64_t credit_limit = 0;
    std::int32_t payment_terms_days = 0;
    std::int64_t total_so_value = 0;  // sales orders that are not cancelled
    std::int64_t total_delivered_value = 0;
    std::int64_t total_paid_ar = 0;
    std::int64_t total_credit_notes = 0;
    std::int64_t outstanding_ar = 0;           // the AR balance
    std::int64_t undelivered_so_backlog = 0;   // 0 when not precomputed
    std::int64_t customer_advance_credit = 0;  // 0 when not precomputed
    std::int64_t overdue_ar = 0;
    std::int64_t open_so_count = 0;
    std::int64_t bucket_0_30 = 0, bucket_31_60 = 0, bucket_over_60 = 0;  // precomputed aging, 0 when not
    // The delivered lines' value by sales order id (an order missing from it
    // delivered nothing); none when the figures were not broken down.
    std::optional<std::map<std::int64_t, std::int64_t>> delivered_value_by_order;
};

// One allocation of a payment to a document, with the document's code.
struct ExportPaymentAllocation {
    std::string ref_type;  // "so", "po", ...
    std::string ref_code;
    std::int64_t amount = 0;
};

// The allocation lines a voucher prints: a document code and an amount above 0.
bool is_printed_payment_allocation(const ExportPaymentAllocation& allocation);

// What a voucher that settled documents leaves unallocated, so the reader
// sees where the rest of the money went (it stays with the partner as an
// advance): the amount (at least 0) less its printed allocations, at least
// 0; 0 when no allocation line is printed.
std::int64_t unallocated_payment_amount(std::int64_t amount, std::span<const ExportPaymentAllocation> allocations);
inline constexpr const char* kUnallocatedPaymentLabel = "Chưa phân bổ / tạm ứng";

}  // namespace zarem

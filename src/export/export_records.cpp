/*
 * Decides which allocation lines a voucher prints and computes the unallocated rest from those
 * same lines, so the two agree.
 */
#include "export/export_records.h"

#include <algorithm>

#include "models/money.h"
#include "utils/text.h"

namespace zarem {

bool is_printed_payment_allocation(const ExportPaymentAllocation& allocation) {
    return !is_blank(allocation.ref_code) && allocation.amount > 0;
}

std::int64_t unallocated_payment_amount(std::int64_t amount, std::span<const ExportPaymentAllocation> allocations) {
    std::int64_t allocated = 0;
    // Separates "nothing printed" from a sum: 500 without printed lines gives 0, not 500.
    bool any = false;
    for (const auto& a : allocations) {
        if (!is_printed_payment_allocation(a)) continue;
        allocated = add_money_saturating(allocated, a.amount);
        any = true;
    }
    if (!any) return 0;
    return std::max<std::int64_t>(sub_money_saturating(std::max<std::int64_t>(amount, 0), allocated), 0);
}

}  // namespace zarem

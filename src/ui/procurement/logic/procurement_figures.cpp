/*
 * Boils the loaded requests, orders and supplier summaries down to header numbers, with one pass
 * over a list per figure and no state kept between calls. The order count leaves the choice of
 * statuses to po_awaiting_receipt, so both follow one rule.
 */
#include "ui/procurement/logic/procurement_figures.h"

#include <algorithm>
#include <limits>

namespace zarem::ui::procurement {

std::size_t count_pending_sourcing(const std::vector<SourcingRequest>& requests) {
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [](const SourcingRequest& r) {
        return r.status == SourcingStatus::PendingSourcing;
    }));
}

bool po_awaiting_receipt(std::string_view status) {
    return status == "draft" || status == "ordered" || status == "partially_received";
}

std::size_t count_po_awaiting_receipt(const std::vector<b2b::PurchaseOrderBundle>& orders) {
    return static_cast<std::size_t>(std::count_if(orders.begin(), orders.end(), [](const b2b::PurchaseOrderBundle& b) {
        return po_awaiting_receipt(b.order.status);
    }));
}

std::int64_t ap_payable_total(const ApBySupplier& summaries) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t total = 0;
    for (const auto& [id, s] : summaries) {
        if (s.outstanding_ap <= 0) continue;
        // Comparing with the room left under the maximum avoids the signed overflow that adding
        // first could cause; balances of 300, -50 and 200 give 500.
        total = s.outstanding_ap > kMax - total ? kMax : total + s.outstanding_ap;
    }
    return total;
}

}  // namespace zarem::ui::procurement

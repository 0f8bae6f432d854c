#pragma once
// The key figures of the procurement header, computed from the loaded lists
// on every draw.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/procurement/logic/procurement_loads.h"

namespace zarem::ui::procurement {

// Requests still waiting for a supplier price.
std::size_t count_pending_sourcing(const std::vector<SourcingRequest>& requests);
// "draft", "ordered" and "partially_received", exactly as stored.
bool po_awaiting_receipt(std::string_view status);
std::size_t count_po_awaiting_receipt(const std::vector<b2b::PurchaseOrderBundle>& orders);
// What is owed to suppliers: the positive balances only (an overpaid
// supplier does not lower what is owed to the others), saturating.
std::int64_t ap_payable_total(const ApBySupplier& summaries);

}  // namespace zarem::ui::procurement

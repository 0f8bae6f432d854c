#pragma once
// What the payment push reads and writes locally beyond the shared cloud-id
// marks: every voucher in id order, a fresh event id for a voucher that has
// none (so a retried creation is recognised by the cloud), and the stored
// cloud id of an order or partner when the run has no map for it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::db {

// Every voucher, ascending id, read under the lock.
Result<std::vector<PaymentRecord>> list_payment_records_for_push(const SharedDatabase& shared);

// Stores `event_id` on the voucher only when its own is blank; answers the
// event id the row holds afterwards (the given one, or the one already
// there when another writer was first).
Result<std::string> fill_blank_payment_event_id(const SharedDatabase& shared, std::int64_t payment_id,
                                                std::string_view event_id);

enum class LinkedTable { SalesOrders, PurchaseOrders, Customers, Suppliers };
// The row's stored cloud id; none for a row without one or no row.
Result<std::optional<std::int64_t>> stored_cloud_id(const SharedDatabase& shared, LinkedTable table,
                                                    std::int64_t local_id);

}  // namespace zarem::db

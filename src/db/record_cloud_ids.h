#pragma once
// Cloud ids written back onto local rows once the cloud has taken them.
#include <cstdint>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::db {

// Stores the cloud id of a payment record and marks it synced, except a
// voided record: its void still has to reach the cloud, so its flag stays.
// Nothing happens for ids below 1 or an unknown row.
Status set_payment_record_cloud_id(const SharedDatabase& shared, std::int64_t payment_id, std::int64_t cloud_id);

}  // namespace zarem::db

#pragma once
// The credit notes a customer's AR statement lists: the live sales-return
// tickets of the customer that carry a credit amount.
#include <cstdint>
#include <vector>

#include "db/connection.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::b2b {

// Tickets of the customer with status other than 'cancelled', type
// 'sales_return_good' or 'sales_return_defective' and a credit note above 0,
// newest first. Holds the lock for the read.
Result<std::vector<RmaTicket>> list_customer_credit_note_tickets(const db::SharedDatabase& shared,
                                                                 std::int64_t customer_id);

}  // namespace zarem::b2b

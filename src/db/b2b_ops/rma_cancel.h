#pragma once
// Cancelling an RMA ticket undoes what it did before the ticket is marked
// cancelled: returned units leave sellable stock again, faulty units leave
// the warranty hold, a hot swap's replacement comes back, an RTV's units
// return to the hold, a vendor replacement taken into stock leaves it, and
// the quantities counted as returned on the delivery-note lines are taken
// back. Stock already reserved for sales orders (or shipped) is never taken:
// such a cancellation is refused and, as part of the caller's transaction,
// leaves everything as it was.
//
// Claims that an RTV released when it was created stay released: the
// ticket does not record which claims those were.
#include <cstdint>
#include <optional>
#include <vector>

#include "db/b2b_ops/rma_tickets.h"
#include "db/sqlite.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::b2b {

// The reversal, the cancelled branch of `advance_rma_ticket`: runs inside
// that operation's transaction (refused outside one) on the ticket as read
// there, its item rows in id order and its resolved catalog item. Returns
// the ticket's hold_released after the reversal.
Result<std::int64_t> reverse_rma_ticket_for_cancel(db::Connection& conn, const RmaTicket& ticket,
                                                   const std::vector<RmaTicketItem>& items,
                                                   std::optional<std::int64_t> catalog_item_id,
                                                   const rma::MovementContext& ctx);

}  // namespace zarem::b2b

#pragma once
// Returns to the vendor and the RMA lists. Defective goods wait in their
// item's warranty hold until they are handed to the maker or supplier; the
// sending records the vendor, the day and a tracking note on the ticket and,
// the first time only, takes the defective units out of the hold with one
// return_defective movement per item. The customer-facing list keeps a Sales
// user to the tickets of the user's own orders and hides the vendor side.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/actor.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::b2b {

inline constexpr const char* kSendRmaToVendorNotAllowedMessage =
    "Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền gửi phiếu RMA cho hãng/NCC bảo hành.";

// Hands a ticket to the vendor's warranty service (status sent_vendor) and
// releases its warranty hold once. `sent_date` blank means today, otherwise
// it must be a YYYY-MM-DD day. Admin, Manager and Purchasing only; the
// acting user's e-mail (else name) is written on the movements. Returns the
// ticket as stored.
Result<RmaTicket> send_rma_to_vendor(const db::SharedDatabase& shared, const Actor& actor,
                                     std::int64_t ticket_id, std::int64_t vendor_supplier_id,
                                     std::string_view sent_date, std::string_view tracking_note);

// The same inside the caller's write transaction on `conn` (refused
// outside one), with the same checks in the same order; the caller commits
// or rolls back, so it can join other steps in one transaction.
Result<RmaTicket> send_rma_to_vendor_in_tx(db::Connection& conn, const Actor& actor, std::int64_t ticket_id,
                                           std::int64_t vendor_supplier_id, std::string_view sent_date,
                                           std::string_view tracking_note);

// Every ticket, newest first.
Result<std::vector<RmaTicket>> list_rma_tickets(const db::SharedDatabase& shared);

// The lines of one ticket in id order.
Result<std::vector<RmaTicketItem>> list_rma_ticket_items(const db::SharedDatabase& shared,
                                                         std::int64_t ticket_id);

// The lines of every ticket, keyed by ticket id, each ticket's lines in id
// order: one query for a whole list of tickets.
Result<std::unordered_map<std::int64_t, std::vector<RmaTicketItem>>> list_rma_ticket_items_by_ticket(
    const db::SharedDatabase& shared);

// Tickets for the customer side. Other roles than Sales see every ticket as
// stored. Sales sees only the customer tickets (not "rtv") of the user's own
// orders, or created by the user when the ticket has no order, with the
// vendor side blanked; a Sales user without a user id sees none.
Result<std::vector<RmaTicket>> list_customer_rma_tickets_scoped(const db::SharedDatabase& shared,
                                                                UserRole role,
                                                                std::string_view user_id);

// The ticket with its vendor side blanked (no supplier or vendor, no sent
// date or tracking note, no vendor credit, a vendor_ap_credit outcome empty).
RmaTicket hide_vendor_side(RmaTicket ticket);

}  // namespace zarem::b2b

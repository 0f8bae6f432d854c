#pragma once
// The bodies of the RMA step beyond the whole ticket (records_push.h): the
// Accountant's patch of a ticket and the lines of a ticket, sent once as one
// array. Same compact form as every other body.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/result.h"

namespace zarem::cloud {

// What an Accountant settles on a ticket, and nothing else: the server
// refuses any other column it would change.
struct CloudRmaTicketAccountantPatch {
    std::string status;
    std::string workflow_status;
    std::int64_t credit_note_amount = 0;
    std::int64_t vendor_ap_credit_amount = 0;
    std::string note;
    bool hold_released = false;
    std::string closure_outcome;
    std::string updated_at;
};

struct CloudRmaTicketItemPush {
    std::int64_t rma_id = 0;  // cloud id of the ticket
    std::optional<std::int64_t> dn_item_id;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double qty = 1.0;
    std::string condition;
    std::int64_t unit_refund_price = 0;
    std::string serial_text;
};

Result<std::string> serialize_cloud_rma_ticket_accountant_patch_json(const CloudRmaTicketAccountantPatch& r);
Result<std::string> serialize_cloud_rma_ticket_item_pushes_json(const std::vector<CloudRmaTicketItemPush>& lines);

}  // namespace zarem::cloud

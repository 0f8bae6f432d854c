#pragma once
// The RMA step of the synchronisation run: tickets tied to the cloud row of
// the same code, created and updated by role, their lines sent once.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/pull/document_rows.h"
#include "cloud/pull/master_data.h"
#include "cloud/records_push.h"
#include "cloud/records_push_rma.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

struct RmaPushInput {
    UserRole role = UserRole::Sales;
    const db::IdMap* so_ids = nullptr;
    // The delivery-note step's map; a note it does not hold is looked up by
    // the cloud id stored on the local note.
    const db::IdMap* dn_ids = nullptr;
    const db::IdMap* customer_ids = nullptr;
    const db::IdMap* supplier_ids = nullptr;
    const CloudCatalogSkuMap* catalog_sku_ids = nullptr;
};

struct RmaPushResult {
    db::IdMap rma_ids;                 // local id -> cloud id
    std::set<std::int64_t> live_ids;  // every cloud id seen or created
    // Set when the step read the complete cloud list: only then is
    // `live_ids` the live set of the reconcile, which otherwise fetches it.
    bool live_ids_complete = false;
    std::uint64_t pushed = 0;
    std::vector<RenumberedDocumentCode> renumbered;
    // What the user is told of each edit that gave way to another user's save.
    std::vector<std::string> unkept_edits;
};

// The cloud's pair for a local status (ASCII case and blanks ignored).
struct CloudRmaStatus {
    std::string status;
    std::string workflow_status;
    bool operator==(const CloudRmaStatus&) const = default;
};
CloudRmaStatus cloud_rma_status(std::string_view local_status);

// The credit a ticket sends: its own (0 below 1) for the three return
// types, 0 for every other.
std::int64_t cloud_rma_credit_note_amount(std::string_view ticket_type, std::int64_t credit_note_amount);

// The maps are those of RmaPushInput (the delivery-note one already
// resolved); `updated_at` the effective update time.
CloudRmaTicketPush rma_ticket_push_record(const RmaTicket& t, const RmaPushInput& in,
                                          std::optional<std::int64_t> cloud_dn_id, const std::string& updated_at);
CloudRmaTicketAccountantPatch rma_ticket_accountant_patch_record(const CloudRmaTicketPush& whole);
CloudRmaTicketItemPush rma_ticket_item_push_record(const RmaTicketItem& line, std::int64_t cloud_rma_id,
                                                   std::optional<std::int64_t> cloud_dn_item_id,
                                                   const CloudCatalogSkuMap* catalog_sku_ids);

// Sends the ticket's lines once, when some have no cloud id: none when the
// cloud ticket holds lines already (the local ones get placeholders), else
// one array, each line tied to the cloud delivery-note line it returns
// where it can be found.
Status push_rma_ticket_items_to_cloud(const db::SharedDatabase& shared, CloudSession& session,
                                      std::int64_t rma_id, std::int64_t cloud_rma_id,
                                      std::optional<std::int64_t> cloud_dn_id,
                                      const CloudCatalogSkuMap* catalog_sku_ids);

Result<RmaPushResult> push_rma_tickets_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                const RmaPushInput& in);

}  // namespace zarem::cloud

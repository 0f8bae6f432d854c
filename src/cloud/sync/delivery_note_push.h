#pragma once
// The delivery-note step of the synchronisation run: notes tied to the cloud
// row of the same code, created with their lines or through the dispatch
// request, and updated with what the signed-in role may change. A created
// note's local cloud id is written only once its lines are on the cloud, so
// a note whose lines failed to go up is found again by its code and its
// lines follow on the next run. A note whose code another installation's
// note holds takes the next free code and goes up under it.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cloud/pull/document_rows.h"
#include "cloud/pull/master_data.h"
#include "cloud/records_push.h"
#include "cloud/records_push_delivery.h"
#include "cloud/session.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

struct DeliveryNotePushInput {
    UserRole role = UserRole::Sales;
    const db::IdMap* so_ids = nullptr;        // local sales order -> cloud
    const db::IdMap* customer_ids = nullptr;  // local customer -> cloud
    const CloudCatalogSkuMap* catalog_sku_ids = nullptr;
};

struct DeliveryNotePushResult {
    db::IdMap dn_ids;                 // local id -> cloud id
    std::set<std::int64_t> live_ids;  // every cloud id seen or created
    // Set when the step read the complete cloud list: only then is
    // `live_ids` the live set of the reconcile, which otherwise fetches it.
    bool live_ids_complete = false;
    std::uint64_t pushed = 0;
    std::vector<RenumberedDocumentCode> renumbered;  // local notes given a free code
    // What the user is told of each edit that gave way to another user's save.
    std::vector<std::string> unkept_edits;
};

// The bodies, by the role rules. `updated_at` is the effective change time.
CloudDeliveryNotePush delivery_note_push_record(const DeliveryNote& n, const DeliveryNotePushInput& in,
                                                const std::string& updated_at);
// Purchasing's status for a note the cloud holds in `row`: it cancels a note
// not yet invoiced and confirms the dispatch of a waiting one; anything
// else is the cloud's.
std::string delivery_note_purchasing_status(std::string_view local_status, const CloudDeliveryNoteRow& row);
CloudDeliveryNotePurchasingPatch delivery_note_purchasing_patch_record(const DeliveryNote& n,
                                                                       const CloudDeliveryNoteRow& row,
                                                                       const std::string& updated_at);
// The Accountant's e-invoice change, or none when the note has nothing the
// Accountant may send (a number the cloud already holds stays the cloud's).
std::optional<CloudDeliveryNoteAccountantPatch> delivery_note_accountant_patch_record(
    const DeliveryNote& n, const CloudDeliveryNoteRow& row, const std::string& updated_at);
CloudDnItemQtyPatch dn_item_qty_patch_record(const DeliveryNoteItem& line);

// Whether the cloud row of a local note's code (the local note has no cloud
// id) is this note, left by an interrupted creation: created by the
// signed-in user, for the same order when both are known, and for the same
// customer (mapped cloud id, or the name when either side has no id).
bool is_same_delivery_note(const b2b::DeliveryNoteBundle& local, const CloudDeliveryNoteRow& row,
                           const CloudSession& session, const DeliveryNotePushInput& in);

Result<DeliveryNotePushResult> push_delivery_notes_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                            const DeliveryNotePushInput& in);

}  // namespace zarem::cloud

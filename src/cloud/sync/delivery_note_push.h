#pragma once
// The delivery-note step of the synchronisation run: notes tied to the cloud
// row of the same code, created with their lines or through the dispatch
// request, and updated with what the signed-in role may change.
#include <cstdint>
#include <set>

#include "cloud/session.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

struct DeliveryNotePushInput {
    UserRole role = UserRole::Sales;
};

struct DeliveryNotePushResult {
    db::IdMap dn_ids;                 // local id -> cloud id
    std::set<std::int64_t> live_ids;  // every cloud id seen or created
    // Set when the step read the complete cloud list: only then is
    // `live_ids` the live set of the reconcile, which otherwise fetches it.
    bool live_ids_complete = false;
    std::uint64_t pushed = 0;
};

Result<DeliveryNotePushResult> push_delivery_notes_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                    const DeliveryNotePushInput& in);

}  // namespace zarem::cloud

#pragma once
// The RMA step of the synchronisation run: tickets tied to the cloud row of
// the same code, created and updated by role, their lines sent once.
#include <cstdint>
#include <set>

#include "cloud/session.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

struct RmaPushInput {
    UserRole role = UserRole::Sales;
};

struct RmaPushResult {
    db::IdMap rma_ids;                 // local id -> cloud id
    std::set<std::int64_t> live_ids;  // every cloud id seen or created
    // Set when the step read the complete cloud list: only then is
    // `live_ids` the live set of the reconcile, which otherwise fetches it.
    bool live_ids_complete = false;
    std::uint64_t pushed = 0;
};

Result<RmaPushResult> push_rma_tickets_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                    const RmaPushInput& in);

}  // namespace zarem::cloud

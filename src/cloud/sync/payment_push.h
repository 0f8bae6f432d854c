#pragma once
// The payment step of the synchronisation run: vouchers with their
// allocations recorded on the cloud, voids sent, later allocations added.
#include <cstdint>
#include <set>

#include "cloud/session.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

struct PaymentPushInput {
    UserRole role = UserRole::Sales;
};

struct PaymentPushResult {
    db::IdMap payment_ids;                 // local id -> cloud id
    std::set<std::int64_t> live_ids;  // every cloud id seen or created
    // Set when the step read the complete cloud list: only then is
    // `live_ids` the live set of the reconcile, which otherwise fetches it.
    bool live_ids_complete = false;
    std::uint64_t pushed = 0;
};

Result<PaymentPushResult> push_payment_records_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                    const PaymentPushInput& in);

}  // namespace zarem::cloud

#pragma once
// The payment step of the synchronisation run: vouchers with their
// allocations recorded on the cloud, voids sent, later allocations added.
// A voucher is created on the cloud only once its order, its partner (when
// the voucher is on the partner itself) and every allocation's order are
// there; until then it waits for a later run. Once on the cloud a voucher's
// fields are never sent again: only its void and its later allocations.
#include <cstdint>
#include <set>
#include <vector>

#include "cloud/session.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

// The maps of the earlier steps (local id -> cloud id). A map that is not
// given, or left empty, is made up from the local rows' stored cloud ids.
struct PaymentPushInput {
    UserRole role = UserRole::Sales;
    const db::IdMap* so_ids = nullptr;
    const db::IdMap* po_ids = nullptr;
    const db::IdMap* customer_ids = nullptr;
    const db::IdMap* supplier_ids = nullptr;
};

struct PaymentPushResult {
    db::IdMap payment_ids;                 // local id -> cloud id
    std::set<std::int64_t> live_ids;  // every cloud id seen or created
    // Set when the step read the complete cloud list: only then is
    // `live_ids` the live set of the reconcile, which otherwise fetches it.
    bool live_ids_complete = false;
    std::uint64_t pushed = 0;
    // Vouchers this run gave their cloud number, where it differs from the
    // one this installation showed ("CP-2" -> "CP-3"): the user was told the
    // old one and is told the new one by the run's renumbering notice.
    std::vector<RenumberedDocumentCode> renumbered;
};

Result<PaymentPushResult> push_payment_records_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                    const PaymentPushInput& in);

// Upserts the voucher's allocations that have no cloud id yet in one array
// request. Allocations of 0 or less are left out (the cloud takes none);
// one allocation whose order is not on the cloud keeps the whole voucher's
// back (nothing sent, success) for a later run.
Status push_payment_allocations_to_cloud(const db::SharedDatabase& shared, CloudSession& session,
                                         std::int64_t payment_id, std::int64_t cloud_payment_id,
                                         const PaymentPushInput& in);

}  // namespace zarem::cloud

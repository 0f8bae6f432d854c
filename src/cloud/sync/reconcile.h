#pragma once
// Step 27 of the synchronisation run: local rows that once came from the
// cloud and are no longer there (deleted without a tombstone, or out of the
// signed-in role's sight) are pruned, with the live sets the push phase left
// or fetched where it left none.
//
// A live set read earlier in the run can be older than what the pull then
// merged (an order written on the cloud after the push read its list), and
// a row made while the list was read may be missing from it. So a row is
// removed only once the cloud confirms it gone: the candidates are asked
// once more by id (by event id for movements without one), 100 to a
// request, and only those the cloud does not answer go. No request is made
// while the database lock is held.
#include <cstddef>
#include <cstdint>
#include <string>

#include "models/result.h"

namespace zarem::cloud {

struct CloudSyncRunState;

inline constexpr std::size_t kReconcileConfirmBatch = 100;

struct CloudMovementLiveKeyRow {
    std::int64_t id = 0;
    std::string event_id;
};

Status reconcile_and_prune_step(CloudSyncRunState& state);

}  // namespace zarem::cloud

#pragma once
// Step 27 of the synchronisation run: local rows that once came from the
// cloud and are no longer there (deleted without a tombstone, or out of the
// signed-in role's sight) are pruned, with the live sets the push phase left
// or fetched where it left none.
#include "models/result.h"

namespace zarem::cloud {

struct CloudSyncRunState;

Status reconcile_and_prune_step(CloudSyncRunState& state);

}  // namespace zarem::cloud

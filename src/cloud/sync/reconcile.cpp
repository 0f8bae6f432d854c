#include "cloud/sync/reconcile.h"

#include "cloud/sync/sync_run.h"

namespace zarem::cloud {

Status reconcile_and_prune_step(CloudSyncRunState& state) {
    (void)state;
    return {};
}

}  // namespace zarem::cloud

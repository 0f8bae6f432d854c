#include "cloud/sync/rma_push.h"

namespace zarem::cloud {

Result<RmaPushResult> push_rma_tickets_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                    const RmaPushInput& in) {
    (void)session;
    (void)shared;
    (void)in;
    return RmaPushResult{};
}

}  // namespace zarem::cloud

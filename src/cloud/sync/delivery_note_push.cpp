#include "cloud/sync/delivery_note_push.h"

namespace zarem::cloud {

Result<DeliveryNotePushResult> push_delivery_notes_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                    const DeliveryNotePushInput& in) {
    (void)session;
    (void)shared;
    (void)in;
    return DeliveryNotePushResult{};
}

}  // namespace zarem::cloud

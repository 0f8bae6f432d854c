#include "cloud/sync/payment_push.h"

namespace zarem::cloud {

Result<PaymentPushResult> push_payment_records_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                    const PaymentPushInput& in) {
    (void)session;
    (void)shared;
    (void)in;
    return PaymentPushResult{};
}

}  // namespace zarem::cloud

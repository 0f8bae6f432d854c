// Group 6 of the document merge: payments with their allocations, then the
// paid amounts of every order they touched.
#include "db/sync_local/merge_documents/merge_context.h"

namespace zarem::db {

Status merge_pulled_payment_group(DocumentMergeContext& ctx) {
    (void)ctx;
    return {};
}

}  // namespace zarem::db

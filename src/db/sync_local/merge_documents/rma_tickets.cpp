// Group 7 of the document merge: RMA tickets with their lines.
#include "db/sync_local/merge_documents/merge_context.h"

namespace zarem::db {

Status merge_pulled_rma_group(DocumentMergeContext& ctx) {
    (void)ctx;
    return {};
}

}  // namespace zarem::db

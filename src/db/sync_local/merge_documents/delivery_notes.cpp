// Group 5 of the document merge: delivery notes with their lines.
#include "db/sync_local/merge_documents/merge_context.h"

namespace zarem::db {

Status merge_pulled_delivery_note_group(DocumentMergeContext& ctx) {
    (void)ctx;
    return {};
}

}  // namespace zarem::db

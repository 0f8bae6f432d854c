#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_documents.h"

#include <array>

#include "db/b2b_ops/sync_local/merge_documents/merge_context.h"
#include "db/b2b_ops/sync_local/set_aside.h"

namespace zarem::db {

namespace {

struct DocumentGroup {
    Status (*merge)(DocumentMergeContext&);
    bool purchasing_only;
};

// The fixed order: suppliers first, since every later group turns cloud
// supplier ids into local ones through them. Sales orders, purchase orders
// with goods receipts, delivery notes, payments and RMA tickets follow in
// that order.
constexpr std::array<DocumentGroup, 7> kGroups = {{
    {merge_pulled_suppliers, true},
    {merge_pulled_sourcing_requests, false},
    {merge_pulled_sales_order_group, false},
    {merge_pulled_purchase_order_group, true},
    {merge_pulled_delivery_note_group, false},
    {merge_pulled_payment_group, false},
    {merge_pulled_rma_group, false},
}};

}  // namespace

Result<std::uint64_t> merge_cloud_documents_into_local(const SharedDatabase& shared,
                                                       const CloudDocumentTables& pulled, bool restrict_to_sales,
                                                       bool include_purchasing, SetAsideRows* set_aside) {
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    DocumentMergeContext ctx{*db, pulled, restrict_to_sales, include_purchasing,
                             ZTRY(build_document_match_tables(*db, pulled)), 0, {}, {}, {}};
    for (const DocumentGroup& group : kGroups) {
        if (group.purchasing_only && !include_purchasing) continue;
        // Read while the failed statement's code is still the connection's.
        if (Status merged = group.merge(ctx); !merged)
            return fail(merge_error_in_users_words(*db, std::move(merged).error()));
    }
    ZTRY(tx.commit());
    if (set_aside) set_aside->insert(set_aside->end(), ctx.set_aside.begin(), ctx.set_aside.end());
    return ctx.processed;
}

}  // namespace zarem::db

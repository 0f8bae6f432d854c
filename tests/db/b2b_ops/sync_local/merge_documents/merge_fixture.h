#pragma once
// Pulled documents as the pull hands them to the merge: `id` and `cloud_id`
// both the cloud id.
#include <cstdint>
#include <string>

#include "models/cloud_documents.h"

namespace zarem::db::test_merge {

inline Supplier pulled_supplier(std::int64_t cloud_id, std::string name,
                                std::string updated_at = "2026-03-01T10:00:00Z") {
    Supplier s;
    s.id = cloud_id;
    s.cloud_id = cloud_id;
    s.name = std::move(name);
    s.updated_at = std::move(updated_at);
    return s;
}

inline SourcingRequest pulled_request(std::int64_t cloud_id, std::string sku,
                                      std::string updated_at = "2026-03-01T10:00:00Z") {
    SourcingRequest r;
    r.id = cloud_id;
    r.cloud_id = cloud_id;
    r.quote_id = 0;  // the pull's "no quotation"
    r.quote_item_id = 0;
    r.sku = std::move(sku);
    r.item_name = "Hàng " + r.sku;
    r.unit = "Bộ";
    r.requested_qty = 1;
    r.status = SourcingStatus::PendingSourcing;
    r.updated_at = std::move(updated_at);
    return r;
}

}  // namespace zarem::db::test_merge

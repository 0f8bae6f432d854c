#pragma once
// The supplier step of the run (every role but Sales, which holds no
// supplier side). Each local supplier is tied to the cloud row that stands
// for it, matched as customers are; a newer local copy is sent whole by
// Admin, Manager and Purchasing, and only its finance fields, through their
// procedure, by the Accountant. Admin, Manager and Purchasing insert the
// suppliers the cloud does not have.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <string>

#include "cloud/records_push.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/codes.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::cloud {

inline constexpr const char* kSupplierPatchLabel = "Không thể cập nhật nhà cung cấp lên Cloud";
inline constexpr const char* kSupplierInsertLabel = "Không thể thêm nhà cung cấp mới lên Cloud";

struct SupplierPushResult {
    db::IdMap supplier_ids;  // local id -> cloud id
    // Every cloud supplier id (fetched and inserted); none for Sales.
    std::optional<std::set<std::int64_t>> live_ids;
    std::uint64_t pushed = 0;  // inserts, updates and finance calls that succeeded
    // What the user is told of each local edit that gave way to another
    // user's save of the same version.
    std::vector<std::string> unkept_edits;
};

// Texts trimmed, the VAT held to 0..100, `updated_at` the effective time.
CloudSupplierPush supplier_push_record(const Supplier& s, const std::string& updated_at);

Result<SupplierPushResult> push_suppliers_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                   UserRole role);

}  // namespace zarem::cloud

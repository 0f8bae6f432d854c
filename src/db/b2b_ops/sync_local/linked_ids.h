#pragma once
// Local id -> cloud id of the rows already linked to the cloud, read when a
// push step needs another table's links and the run holds no map of them.
#include "db/connection.h"
#include "db/id_map.h"
#include "models/result.h"

namespace zarem::db {

Result<IdMap> linked_supplier_cloud_ids(const SharedDatabase& shared);

}  // namespace zarem::db

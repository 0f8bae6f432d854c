/*
 * Maps local supplier ids to cloud ids for pushes; rows with NULL or an id below 1 are left out,
 * so a lookup finds no link.
 */
#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/linked_ids.h"

#include "db/sqlite.h"

namespace zarem::db {

Result<IdMap> linked_supplier_cloud_ids(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database_for_sync(shared));
    auto st = ZTRY(db->prepare("SELECT id, cloud_id FROM suppliers WHERE cloud_id IS NOT NULL AND cloud_id >= 1"));
    IdMap out;
    while (ZTRY(st.step())) out[ZTRY(st.get_i64(0))] = ZTRY(st.get_i64(1));
    return out;
}

}  // namespace zarem::db

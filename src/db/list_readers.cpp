/*
 * Supplies the per-row column reads, while collect_mapped_rows runs the statement and gathers the
 * list.
 */
#include "db/list_readers.h"

#include "db/row_reads.h"

namespace zarem::db {

Result<std::vector<std::int64_t>> collect_id_rows(Statement& st) {
    return collect_mapped_rows(st, [](const Statement& row) { return row.get_i64(0); });
}

Result<std::vector<std::pair<std::int64_t, double>>> collect_id_qty_rows(Statement& st) {
    // The lambda spells out its return type because ZTRY may return an error instead of the pair.
    return collect_mapped_rows(
        st, [](const Statement& row) -> Result<std::pair<std::int64_t, double>> {
            return std::pair<std::int64_t, double>{ZTRY(row.get_i64(0)), ZTRY(row.get_f64(1))};
        });
}

}  // namespace zarem::db

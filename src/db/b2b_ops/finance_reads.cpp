/*
 * Answers with one fixed query which delivery notes are invoiced, by status or by number, and also
 * have a sales-return ticket that is not cancelled.
 */
#include "db/b2b_ops/finance_reads.h"

#include "db/list_readers.h"

namespace zarem::b2b {
namespace {

// Codes compared trimmed and ignoring ASCII case, as everywhere they are read.
constexpr const char* kReturnAdjustSql =
    "SELECT DISTINCT d.id FROM delivery_notes d "
    "JOIN rma_tickets t ON t.dn_id = d.id "
    "WHERE (LOWER(TRIM(d.status)) = 'invoiced' OR TRIM(COALESCE(d.einvoice_no, '')) <> '') "
    "AND LOWER(TRIM(COALESCE(t.status, ''))) <> 'cancelled' "
    "AND LOWER(TRIM(COALESCE(t.ticket_type, ''))) IN ('sales_return_good', 'sales_return_defective') "
    "ORDER BY d.id";

}  // namespace

Result<std::set<std::int64_t>> list_return_adjust_dn_ids(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(kReturnAdjustSql));
    auto ids = ZTRY(db::collect_id_rows(st));
    // DISTINCT already drops the repeats of a note with several tickets; the set gives callers a
    // membership test by note id.
    return std::set<std::int64_t>(ids.begin(), ids.end());
}

}  // namespace zarem::b2b

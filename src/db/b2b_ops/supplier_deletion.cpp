/*
 * Deletes a supplier that nothing refers to any more. After the role check, a single immediate
 * transaction counts the references, records a tombstone if the supplier has a cloud id, removes
 * the row and commits. A refusal or error returns before the commit.
 */
#include "db/b2b_ops/supplier_deletion.h"

#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db/change_marks.h"
#include "models/permissions.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

constexpr std::string_view kSupplierCloudIdSql = "SELECT cloud_id FROM suppliers WHERE id = ?1";
// Deleting the same key again refreshes the existing tombstone and sets synced back to 0, so it
// counts as unsent once more.
constexpr std::string_view kUpsertSupplierTombstoneSql =
    "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced, base_at) "
    "VALUES ('supplier', ?1, ?2, 0, ?3) ON CONFLICT(entity_type, entity_key) DO UPDATE SET "
    "deleted_at = excluded.deleted_at, synced = 0, base_at = excluded.base_at";
constexpr std::string_view kDeleteSupplierSql = "DELETE FROM suppliers WHERE id = ?1";

}  // namespace

// An empty result means the deletion may go ahead. Otherwise only the kinds in use are listed: 2
// orders and 1 RMA ticket give "2 đơn mua hàng (PO), 1 phiếu RMA / RTV".
std::optional<std::string> supplier_delete_block_message(const SupplierReferenceCounts& c) {
    if (c.total() <= 0) return std::nullopt;
    std::vector<std::string> items;
    if (c.purchase_orders > 0) items.push_back(fmt::format("{} đơn mua hàng (PO)", c.purchase_orders));
    if (c.ap_payments > 0) items.push_back(fmt::format("{} chứng từ thanh toán AP", c.ap_payments));
    if (c.rma_tickets > 0) items.push_back(fmt::format("{} phiếu RMA / RTV", c.rma_tickets));
    if (c.sourcing_requests > 0) items.push_back(fmt::format("{} yêu cầu hỏi giá", c.sourcing_requests));
    return fmt::format("Không thể xóa nhà cung cấp vì đang có dữ liệu liên kết: {}. Vui lòng giữ nguyên để bảo toàn "
                       "lịch sử đối chiếu công nợ.",
                       fmt::join(items, ", "));
}

Status delete_supplier_in_database(const db::SharedDatabase& shared, const Actor& actor, std::int64_t supplier_id) {
    if (!procurement_permissions_for_role(actor.role).can_delete_suppliers)
        return fail(kSupplierDeleteNotAllowedMessage);
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    // Counted again here: a reference added since the dialog's check still
    // blocks, and no writer can add one before the delete below.
    const SupplierReferenceCounts counts = ZTRY(count_supplier_references(*db, supplier_id));
    if (auto block = supplier_delete_block_message(counts)) return fail(*block);
    // Has to be read while the row still exists. It stays empty for a supplier without a cloud id,
    // which is then deleted without a tombstone.
    std::optional<std::int64_t> cloud_id;
    {
        // The inner scope ends this read before the writes start.
        auto st = ZTRY(db->prepare(kSupplierCloudIdSql));
        ZTRY(st.bind_all(supplier_id));
        if (ZTRY(st.step()) && !st.is_null(0)) cloud_id = st.i64_or(0, 0);
    }
    if (cloud_id)
        ZTRY(db->execute(kUpsertSupplierTombstoneSql, fmt::format("cloud:{}", *cloud_id), utc_now_rfc3339(),
                         ZTRY(db::deletion_base_at(*db, "suppliers", supplier_id))));
    ZTRY(db->execute(kDeleteSupplierSql, supplier_id));
    ZTRY(tx.commit());
    return {};
}

}  // namespace zarem::b2b

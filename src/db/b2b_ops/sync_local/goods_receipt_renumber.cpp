/*
 * Gives an unlinked goods receipt a new code in one immediate transaction, so no other writer can
 * take the code between the check and the update. The receipt is read and checked, the chooser
 * picks from the order code and the local codes, and its answer is checked again before it is
 * written. Each refusal returns before the update.
 */
#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/goods_receipt_renumber.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/sqlite.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

Result<DocumentRenumbering> renumber_local_goods_receipt(const SharedDatabase& shared, std::int64_t receipt_id,
                                                         const GoodsReceiptCodeChooser& choose) {
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));

    std::string old_code, po_code;
    bool linked = false;
    {
        auto st = ZTRY(db->prepare("SELECT grn_code, po_code, cloud_id FROM goods_receipts WHERE id = ?1"));
        ZTRY(st.bind(1, receipt_id));
        if (!ZTRY(st.step()))
            return fail(fmt::format("Không tìm thấy phiếu nhập kho cục bộ id={} để đổi mã.", receipt_id));
        old_code = trim_text(st.text_or(0));
        po_code = trim_text(st.text_or(1));
        // Any stored cloud id counts as linked, whatever its value; only NULL allows the change.
        linked = ZTRY(st.get_opt_i64(2)).has_value();
    }
    if (old_code.empty()) return fail("Không thể đổi mã phiếu nhập kho trống.");
    if (linked) return fail(fmt::format("Không thể đổi mã phiếu nhập kho {}: phiếu đã có trên Cloud.", old_code));

    std::vector<std::string> local_codes;
    {
        auto st = ZTRY(db->prepare("SELECT grn_code FROM goods_receipts ORDER BY id"));
        while (ZTRY(st.step())) local_codes.push_back(trim_text(st.text_or(0)));
    }
    // The chooser runs while the lock and the transaction are held. An empty function gives a
    // blank code, refused below.
    const std::string new_code = trim_text(choose ? choose(po_code, local_codes) : std::string());
    if (new_code.empty() || new_code == old_code ||
        std::find(local_codes.begin(), local_codes.end(), new_code) != local_codes.end())
        return fail(fmt::format("Không tìm được mã mới cho phiếu nhập kho {}.", old_code));

    // The same timestamp is stored and returned, so the caller can match its copy to the row.
    std::string now = utc_now_rfc3339();
    ZTRY(db->execute("UPDATE goods_receipts SET grn_code = ?1, updated_at = ?2 WHERE id = ?3", new_code, now,
                     receipt_id));
    ZTRY(tx.commit());
    return DocumentRenumbering{old_code, new_code, now};
}

}  // namespace zarem::db

/*
 * Saves the payment and bank details of one supplier. The role is checked first; then one
 * immediate transaction reads the stored row, checks the two coded bank fields against it and
 * writes. After the commit the row is read again, so the caller gets what is stored, trimming and
 * clamping included.
 */
#include "db/b2b_ops/supplier_finance.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/row_reads.h"
#include "db/suppliers.h"
#include "models/permissions.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

constexpr std::string_view kUpdateFinanceSql =
    "UPDATE suppliers SET payment_terms = ?1, default_vat_percent = ?2, bank_bin = ?3, bank_account_no = ?4, "
    "bank_account_holder = ?5, updated_at = ?6 WHERE id = ?7";

}  // namespace

Result<Supplier> update_supplier_finance_fields(const db::SharedDatabase& shared, const Actor& actor,
                                                const SupplierFinanceUpdate& update) {
    if (!procurement_permissions_for_role(actor.role).can_edit_supplier_finance)
        return fail(kSupplierFinanceNotAllowedMessage);
    // Out-of-range VAT is corrected silently, not refused: 150 is stored as 100 and -5 as 0.
    const std::int64_t vat = std::clamp(update.default_vat_percent, 0, 100);
    {
        // This block ends the transaction and the lock before the re-read below, which goes
        // through the shared handle again.
        auto db = ZTRY(db::lock_database(shared));
        auto tx = ZTRY(db::Transaction::immediate(*db));
        // The coded fields by the rules the full supplier form saves with: a
        // text other than the stored one must read, so no caller stores a
        // BIN or an account a transfer or a VietQR code cannot carry.
        if (auto stored = db::query_row_supplier(*db, db::kSupplierByIdSql, update.supplier_id)) {
            using K = TextFieldKind;
            ZTRY(check_changed_text_field(K::BankBin, trim_text(update.bank_bin), stored->bank_bin,
                                          "Mã ngân hàng (BIN)"));
            ZTRY(check_changed_text_field(K::BankAccount, trim_text(update.bank_account_no), stored->bank_account_no,
                                          "Số tài khoản thụ hưởng"));
        } else if (!db::is_no_rows_error(stored.error())) {
            // Only a real read error returns here. A missing row falls through to the UPDATE,
            // which matches nothing and gives the not-found text.
            return std::unexpected(stored.error());
        }
        const int changed = ZTRY(db->execute(kUpdateFinanceSql, trim_text(update.payment_terms), vat,
                                             trim_text(update.bank_bin), trim_text(update.bank_account_no),
                                             trim_text(update.bank_account_holder), utc_now_rfc3339(),
                                             update.supplier_id));
        if (changed == 0) return fail(fmt::format("Không tìm thấy nhà cung cấp (ID #{})", update.supplier_id));
        ZTRY(tx.commit());
    }
    auto row = ZTRY(db::get_supplier_by_id(shared, update.supplier_id));
    // The lock was released after the commit, so the row can be gone by now.
    if (!row) return fail(fmt::format("Không tìm thấy nhà cung cấp (ID #{})", update.supplier_id));
    return std::move(*row);
}

}  // namespace zarem::b2b

/*
 * Gives one unsent local document the next free number of its series and rewrites the copies of
 * its code. Statements, label and prefix are chosen by kind, then everything from reading the old
 * code to the last update runs under one lock and in one write transaction. The checks come before
 * any write, and a return before the commit leaves the old code in place. The caller gets both
 * codes and the time written, so it can bring its own data in line.
 */
#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/renumber.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "db/sqlite.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

namespace {

// The program's own statements per kind: the code and cloud id of one row,
// and the rename of the document itself (?1 new code, ?2 old code, ?3 the
// row id, ?4 the change time). A quotation renames all its versions.
struct OwnStatements {
    // Takes the local row id and reads the code as stored; the caller trims it.
    std::string_view read_sql;
    std::string_view linked_sql;  // rows of the document already on the cloud
    // Takes all four parameters in a fixed order, though no kind uses every one: quotations go by
    // the old code, the others by the row id.
    std::string_view rename_sql;
    std::string_view label;
    CompanyTextSetting prefix;
    // Handed to the settings read as the default when the prefix has to be looked up.
    std::string_view default_prefix;
};

// The label is the user's word for the kind and goes into the error texts. The SQL compares
// trimmed codes because the old code is bound in trimmed form.
OwnStatements own_statements(CodedDocumentKind kind) {
    switch (kind) {
        case CodedDocumentKind::Quote:
            return {"SELECT quote_code FROM quotes WHERE id = ?1",
                    "SELECT count(*) FROM quotes WHERE TRIM(quote_code) = ?1 AND cloud_id IS NOT NULL",
                    "UPDATE quotes SET quote_code = ?1, updated_at = ?4 WHERE TRIM(quote_code) = ?2",
                    "báo giá", CompanyTextSetting::QuotePrefix, "BG-"};
        case CodedDocumentKind::SalesOrder:
            return {"SELECT so_code FROM sales_orders WHERE id = ?1",
                    "SELECT count(*) FROM sales_orders WHERE TRIM(so_code) = ?1 AND cloud_id IS NOT NULL",
                    "UPDATE sales_orders SET so_code = ?1, updated_at = ?4 WHERE id = ?3",
                    "đơn bán", CompanyTextSetting::SoPrefix, "SO-"};
        case CodedDocumentKind::PurchaseOrder:
            return {"SELECT po_code FROM purchase_orders WHERE id = ?1",
                    "SELECT count(*) FROM purchase_orders WHERE TRIM(po_code) = ?1 AND cloud_id IS NOT NULL",
                    "UPDATE purchase_orders SET po_code = ?1, updated_at = ?4 WHERE id = ?3",
                    "đơn mua", CompanyTextSetting::PoPrefix, "PO-"};
        case CodedDocumentKind::DeliveryNote:
            return {"SELECT dn_code FROM delivery_notes WHERE id = ?1",
                    "SELECT count(*) FROM delivery_notes WHERE TRIM(dn_code) = ?1 AND cloud_id IS NOT NULL",
                    "UPDATE delivery_notes SET dn_code = ?1, updated_at = ?4 WHERE id = ?3",
                    "phiếu giao hàng", CompanyTextSetting::DnPrefix, "DN-"};
        case CodedDocumentKind::RmaTicket:
            return {"SELECT rma_code FROM rma_tickets WHERE id = ?1",
                    "SELECT count(*) FROM rma_tickets WHERE TRIM(rma_code) = ?1 AND cloud_id IS NOT NULL",
                    "UPDATE rma_tickets SET rma_code = ?1, updated_at = ?4 WHERE id = ?3",
                    "phiếu RMA", CompanyTextSetting::RmaPrefix, "RMA-"};
    }
    // Only a value outside the enumerators gets here.
    return {};
}

}  // namespace

Result<DocumentRenumbering> renumber_local_document(const SharedDatabase& shared, CodedDocumentKind kind,
                                                    std::int64_t local_id,
                                                    const std::unordered_set<std::string>& cloud_codes) {
    const OwnStatements own = own_statements(kind);
    auto db = ZTRY(lock_database_for_sync(shared));
    // The write lock is taken at the start, so no other connection can use up a number between the
    // search for the highest one and the rename.
    auto tx = ZTRY(Transaction::immediate(*db));

    const std::optional<std::string> stored = ZTRY(db->query_text(own.read_sql, local_id));
    if (!stored) return fail(fmt::format("Không tìm thấy {} cục bộ id={} để đổi mã.", own.label, local_id));
    const std::string old_code = trim_text(*stored);
    if (old_code.empty()) return fail(fmt::format("Không thể đổi mã {} trống.", own.label));
    // Counted by code and not by row id, so one linked version of a quotation blocks the rename of
    // all its versions.
    if (ZTRY(db->query_i64(own.linked_sql, old_code)).value_or(0) > 0)
        return fail(fmt::format("Không thể đổi mã {} {}: chứng từ đã có trên Cloud.", own.label, old_code));

    std::string base;
    // Keeping the document's own base leaves it in its original series. Only a code from which no
    // base can be read gets the configured prefix and today's date.
    if (auto b = document_code_base(old_code)) {
        base = std::move(*b);
    } else {
        base = read_company_setting_text(*db, own.prefix, own.default_prefix);
        base += today_compact_date_text();
        base += '-';
    }
    std::int64_t highest = ZTRY(highest_local_code_number(*db, kind, base));
    // Codes of another base yield no number and are passed over. With 7 the highest local number
    // and 9 the highest on the cloud, the first number tried is 10.
    for (const std::string& code : cloud_codes)
        if (auto n = parse_code_sequence_after_prefix(code, base); n && *n > highest) highest = *n;
    std::string new_code;
    // The finished text is looked up among the cloud codes as well, and a hit moves on to the next
    // number.
    do {
        // Tested before the increment, because going past the largest 64-bit value would be
        // undefined behaviour.
        if (highest == std::numeric_limits<std::int64_t>::max())
            return fail("Không thể tạo mã chứng từ mới: số thứ tự trong ngày đã vượt giới hạn");
        new_code = format_document_code(base, ++highest);
    } while (cloud_codes.contains(new_code));

    // The copies are found by the old code, and they change in the same transaction as the
    // document, so the two cannot end up under different codes.
    for (const DocumentCodeCopy& copy : kDocumentCodeCopies)
        if (copy.kind == kind) ZTRY(db->execute(copy.rename_sql, new_code, old_code));
    // One time value is both stored and returned, so the caller can hold exactly what the row now
    // has.
    std::string now = utc_now_rfc3339();
    ZTRY(db->execute(own.rename_sql, new_code, old_code, local_id, now));
    ZTRY(tx.commit());
    return DocumentRenumbering{old_code, new_code, now};
}

}  // namespace zarem::db

/*
 * Answers the supplier screens' questions over records already loaded: which suppliers match a
 * search, what a table cell shows, and whether a tax code or phone is already taken. The functions
 * keep no state, and the search walk leaves its position with the caller. The duplicate check has
 * a plain part over given rows and a wrapper that reads the rows from the database first.
 */
#include "ui/procurement/logic/supplier_rules.h"

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/suppliers.h"
#include "utils/import_files.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {

bool supplier_matches_search(const Supplier& s, std::string_view query) {
    return search_text_matches({std::string_view(s.name), std::string_view(s.company_name),
                                std::string_view(s.tax_code), std::string_view(s.phone),
                                std::string_view(s.brands_note)},
                               query);
}

std::optional<Supplier> next_supplier_matching_search(std::span<const Supplier> suppliers, std::size_t& pos,
                                                      std::string_view query) {
    while (pos < suppliers.size()) {
        // `pos` moves on before the test, so after a match it already stands behind the returned
        // supplier and the next call goes on from there.
        const Supplier& s = suppliers[pos++];
        if (supplier_matches_search(s, query)) return s;
    }
    return std::nullopt;
}

Supplier default_supplier_record() {
    Supplier s;
    s.id = 0;
    s.cloud_id.reset();
    s.default_vat_percent = 10;
    return s;
}

std::string supplier_cell_text(const Supplier& s, const ApBySupplier& ap, std::string_view key) {
    if (key == "name") return s.name;
    if (key == "company") return s.company_name;
    if (key == "tax_code") return s.tax_code;
    if (key == "phone") return s.phone;
    if (key == "payment_terms") return s.payment_terms;
    if (key == "brands_note") return s.brands_note;
    if (key == "ap_outstanding") {
        const auto it = ap.find(s.id);
        // Money of ours with the supplier beyond his debt is his credit, never
        // a bare 0 that hides it.
        if (it != ap.end() && it->second.credit_balance > 0)
            return fmt::format("{}: {} đ", b2b::kSupplierCreditLabel, format_thousands_dot(it->second.credit_balance));
        // A positive credit has returned above, so this shows the debt, or 0 đ for a supplier
        // without a summary.
        return format_thousands_dot(it == ap.end() ? 0 : it->second.outstanding_ap) + " đ";
    }
    // An unknown column key gives an empty cell.
    return {};
}

std::optional<std::string> duplicate_supplier_notice(std::span<const SupplierPickerRow> rows,
                                                     std::string_view tax_code, std::string_view phone,
                                                     std::int64_t edited_id) {
    const std::string tax_key = imports::lower_trimmed_key(tax_code);
    // Reducing both sides to digits makes "090-123 45" and "09012345" the same phone.
    const std::string phone_key = b2b::keep_ascii_digits(phone);
    if (tax_key.empty() && phone_key.empty()) return std::nullopt;
    for (const SupplierPickerRow& row : rows) {
        // An id below 1 means a supplier not stored yet, so no row is skipped.
        if (edited_id >= 1 && row.id == edited_id) continue;
        std::string reasons;
        // The test for an empty key is needed: without it a blank tax code would match each stored
        // row whose code is blank.
        if (!tax_key.empty() && imports::lower_trimmed_key(row.tax_code) == tax_key) reasons = "MST";
        if (!phone_key.empty() && !is_blank(row.phone) && b2b::keep_ascii_digits(row.phone) == phone_key)
            reasons += reasons.empty() ? "SĐT" : "/SĐT";
        if (reasons.empty()) continue;
        // The company name identifies the row; the contact name stands in when it is blank.
        const std::string name = is_blank(row.company_name) ? trim_text(row.name) : trim_text(row.company_name);
        return fmt::format("Cảnh báo trùng {} với nhà cung cấp \"{}\"", reasons, name);
    }
    return std::nullopt;
}

std::optional<std::string> find_duplicate_supplier_notice(const db::SharedDatabase& shared, std::string_view tax_code,
                                                          std::string_view phone, std::int64_t edited_id) {
    // With nothing to compare, the database is not read.
    if (is_blank(tax_code) && b2b::keep_ascii_digits(phone).empty()) return std::nullopt;
    auto rows = db::list_supplier_picker_rows(shared);
    if (!rows) return std::nullopt;
    return duplicate_supplier_notice(*rows, tax_code, phone, edited_id);
}

}  // namespace zarem::ui::procurement

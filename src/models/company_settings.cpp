/*
 * Turns raw settings rows, read from the database or pulled from the cloud, into a CompanySettings
 * whose policy values lie in known ranges. Both entry points are pure: they work on the row they
 * are given and report no errors, replacing a bad value instead. The two paths differ on
 * purpose-relevant points: percentages and reservation hours have an upper bound only on the cloud
 * path, and the stored path trims four of the prefixes while the cloud path keeps their blanks.
 * The credit mode goes through one shared helper, so both give the same two words.
 */
#include "models/company_settings.h"

#include <algorithm>
#include <cmath>

#include "models/codes.h"
#include "utils/text.h"

namespace zarem {
namespace {

// The result is one of two fixed words whatever was stored: " STRICT " gives "strict", while an
// empty or unknown text gives "soft".
std::string credit_control_mode_of(std::string_view stored) {
    return is_strict_credit_control(stored) ? "strict" : "soft";
}

// A percentage that may not be negative; NaN reads as 0 as well.
double non_negative_pct(double v) { return v > 0.0 ? v : 0.0; }

// The pulled text when it holds anything besides blanks, else the default.
std::string non_blank_or(const std::string& pulled, std::string_view fallback) {
    // Only the test ignores blanks; a text that passes it is returned untrimmed, so " SO-" keeps
    // its leading space.
    return is_blank(pulled) ? std::string(fallback) : pulled;
}

// NaN and both infinities become 0 before the clamp, because std::clamp would let NaN through and
// turn infinity into 100. Finite values are bounded: -5 gives 0, 12.5 stays, 250 gives 100.
double cloud_pct(double v) {
    if (!std::isfinite(v)) return 0.0;
    return std::clamp(v, 0.0, 100.0);
}

}  // namespace

CompanySettings default_company_settings() { return CompanySettings{}; }

CompanySettings normalize_stored_company_settings(StoredCompanySettingsRow r) {
    CompanySettings s;
    s.id = r.id;
    s.name = std::move(r.name);
    s.tax_code = std::move(r.tax_code);
    s.address = std::move(r.address);
    s.phone = std::move(r.phone);
    s.fax = std::move(r.fax);
    s.email = std::move(r.email);
    s.bank_account = std::move(r.bank_account);
    s.bank_bin = std::move(r.bank_bin);
    s.bank_account_no = std::move(r.bank_account_no);
    s.bank_account_holder = std::move(r.bank_account_holder);
    s.logo_path = std::move(r.logo_path);
    // The quote prefix is kept exactly as stored, blanks included.
    s.quote_prefix = std::move(r.quote_prefix);
    s.default_terms = std::move(r.default_terms);

    // Text that cannot be parsed gives an empty list, not the two built-in columns a default
    // record carries.
    auto parsed = parse_column_defs_json(r.default_custom_columns);
    s.default_custom_columns = parsed ? std::move(*parsed) : std::vector<ColumnDef>{};

    s.export_accent_color = normalize_hex_color(r.export_accent_color);
    s.export_font_family = is_blank(r.export_font_family) ? std::string(kDefaultExportFontFamily)
                                                          : std::move(r.export_font_family);
    s.updated_at = std::move(r.updated_at);

    // The policy columns never fail the load: an unreadable value takes its default.
    s.min_margin_pct = non_negative_pct(r.min_margin_pct);
    s.sales_max_discount_pct = non_negative_pct(r.sales_max_discount_pct);
    std::int64_t hours = r.default_reservation_hours;
    // Zero and negative hours take the default of 72; larger values pass without an upper limit
    // here.
    s.default_reservation_hours = hours < 1 ? 72 : hours;
    s.so_prefix = trimmed_or_default(r.so_prefix, "SO-");
    s.po_prefix = trimmed_or_default(r.po_prefix, "PO-");
    s.dn_prefix = trimmed_or_default(r.dn_prefix, "DN-");
    s.rma_prefix = trimmed_or_default(r.rma_prefix, "RMA-");
    s.credit_control_mode = credit_control_mode_of(r.credit_control_mode);
    // A negative tolerance becomes 0, not the default of 50000.
    s.bank_fee_tolerance_vnd = std::max<std::int64_t>(r.bank_fee_tolerance_vnd, 0);
    s.quote_qr_include_amount = r.quote_qr_include_amount != 0;
    return s;
}

std::optional<CompanySettings> normalize_cloud_company_settings(
    const std::optional<CloudCompanySettingsRow>& row) {
    // No row stays distinct from a row of defaults, so the caller can tell that nothing was
    // pulled.
    if (!row) return std::nullopt;
    const CloudCompanySettingsRow& r = *row;
    const CompanySettings d = default_company_settings();
    CompanySettings s = d;
    // Ids of 0, 1 or below all become 1; an id of 2 or more is kept.
    s.id = r.id >= 2 ? r.id : 1;
    // The plain texts are copied even when empty, so an empty cloud name or terms text replaces
    // the default that `s` started with. Only the prefixes, the colour and the font below fall
    // back to `d`.
    s.name = r.name;
    s.tax_code = r.tax_code;
    s.address = r.address;
    s.phone = r.phone;
    s.fax = r.fax;
    s.email = r.email;
    s.bank_account = r.bank_account;
    s.bank_bin = r.bank_bin;
    s.bank_account_no = r.bank_account_no;
    s.bank_account_holder = r.bank_account_holder;
    s.logo_path = r.logo_path;
    s.default_terms = r.default_terms;
    s.updated_at = r.updated_at;
    s.quote_prefix = non_blank_or(r.quote_prefix, d.quote_prefix);
    s.so_prefix = non_blank_or(r.so_prefix, d.so_prefix);
    s.po_prefix = non_blank_or(r.po_prefix, d.po_prefix);
    s.dn_prefix = non_blank_or(r.dn_prefix, d.dn_prefix);
    s.rma_prefix = non_blank_or(r.rma_prefix, d.rma_prefix);
    // Not normalised here: the loader normalises the colour once it is stored.
    s.export_accent_color = non_blank_or(r.export_accent_color, d.export_accent_color);
    s.export_font_family = non_blank_or(r.export_font_family, d.export_font_family);
    // This replaces the built-in columns in every case: an absent value is a JSON null and leaves
    // the list empty.
    s.default_custom_columns = column_defs_from_json_value(r.default_custom_columns);
    s.credit_control_mode = credit_control_mode_of(r.credit_control_mode);
    s.min_margin_pct = cloud_pct(r.min_margin_pct);
    s.sales_max_discount_pct = cloud_pct(r.sales_max_discount_pct);
    // The hours end up between 1 and 720: 0 or -3 gives 72, 48 stays, 1000 gives 720.
    if (r.default_reservation_hours <= 0)
        s.default_reservation_hours = 72;
    else if (r.default_reservation_hours >= 720)
        s.default_reservation_hours = 720;
    else
        s.default_reservation_hours = r.default_reservation_hours;
    s.bank_fee_tolerance_vnd = r.bank_fee_tolerance_vnd > 0 ? r.bank_fee_tolerance_vnd : 0;
    s.quote_qr_include_amount = r.quote_qr_include_amount;
    return s;
}

}  // namespace zarem

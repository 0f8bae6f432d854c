#include "models/company_settings.h"

#include <algorithm>
#include <cmath>

#include "models/codes.h"
#include "utils/text.h"

namespace zarem {
namespace {

// One column order, shared by the SELECT and the mapper below.
constexpr const char* kSelectCompanySettings =
    "SELECT id, name, tax_code, address, phone, fax, email, bank_account, bank_bin, "
    "bank_account_no, bank_account_holder, logo_path, quote_prefix, default_terms, "
    "default_custom_columns, export_accent_color, export_font_family, updated_at, "
    "min_margin_pct, sales_max_discount_pct, default_reservation_hours, so_prefix, po_prefix, "
    "dn_prefix, rma_prefix, credit_control_mode, bank_fee_tolerance_vnd, quote_qr_include_amount "
    "FROM company_settings WHERE id = 1";

enum Col : int {
    kId = 0,
    kName,
    kTaxCode,
    kAddress,
    kPhone,
    kFax,
    kEmail,
    kBankAccount,
    kBankBin,
    kBankAccountNo,
    kBankAccountHolder,
    kLogoPath,
    kQuotePrefix,
    kDefaultTerms,
    kDefaultCustomColumns,
    kExportAccentColor,
    kExportFontFamily,
    kUpdatedAt,
    kMinMarginPct,
    kSalesMaxDiscountPct,
    kDefaultReservationHours,
    kSoPrefix,
    kPoPrefix,
    kDnPrefix,
    kRmaPrefix,
    kCreditControlMode,
    kBankFeeToleranceVnd,
    kQuoteQrIncludeAmount,
};

std::string credit_control_mode_of(std::string_view stored) {
    return is_strict_credit_control(stored) ? "strict" : "soft";
}

// A percentage that may not be negative; NaN reads as 0 as well.
double non_negative_pct(double v) { return v > 0.0 ? v : 0.0; }

Result<CompanySettings> map_company_settings_row(const db::Statement& st) {
    CompanySettings s;
    s.id = ZTRY(st.get_i64(kId));
    s.name = ZTRY(st.get_text(kName));
    s.tax_code = ZTRY(st.get_text(kTaxCode));
    s.address = ZTRY(st.get_text(kAddress));
    s.phone = ZTRY(st.get_text(kPhone));
    s.fax = ZTRY(st.get_text(kFax));
    s.email = ZTRY(st.get_text(kEmail));
    s.bank_account = ZTRY(st.get_text(kBankAccount));
    s.bank_bin = ZTRY(st.get_text(kBankBin));
    s.bank_account_no = ZTRY(st.get_text(kBankAccountNo));
    s.bank_account_holder = ZTRY(st.get_text(kBankAccountHolder));
    s.logo_path = ZTRY(st.get_text(kLogoPath));
    // The quote prefix is kept exactly as stored, blanks included.
    s.quote_prefix = ZTRY(st.get_text(kQuotePrefix));
    s.default_terms = ZTRY(st.get_text(kDefaultTerms));

    std::string columns = ZTRY(st.get_text(kDefaultCustomColumns));
    auto parsed = parse_column_defs_json(columns);
    s.default_custom_columns = parsed ? std::move(*parsed) : std::vector<ColumnDef>{};

    s.export_accent_color = normalize_hex_color(ZTRY(st.get_text(kExportAccentColor)));
    std::string font = ZTRY(st.get_text(kExportFontFamily));
    s.export_font_family = is_blank(font) ? std::string(kDefaultExportFontFamily) : std::move(font);
    s.updated_at = ZTRY(st.get_text(kUpdatedAt));

    // The policy columns never fail the load: an unreadable value takes its default.
    s.min_margin_pct = non_negative_pct(st.f64_or(kMinMarginPct, 0.0));
    s.sales_max_discount_pct = non_negative_pct(st.f64_or(kSalesMaxDiscountPct, 0.0));
    std::int64_t hours = st.i64_or(kDefaultReservationHours, 72);
    s.default_reservation_hours = hours < 1 ? 72 : hours;
    s.so_prefix = trimmed_or_default(st.text_or(kSoPrefix), "SO-");
    s.po_prefix = trimmed_or_default(st.text_or(kPoPrefix), "PO-");
    s.dn_prefix = trimmed_or_default(st.text_or(kDnPrefix), "DN-");
    s.rma_prefix = trimmed_or_default(st.text_or(kRmaPrefix), "RMA-");
    s.credit_control_mode = credit_control_mode_of(st.text_or(kCreditControlMode, "soft"));
    s.bank_fee_tolerance_vnd = std::max<std::int64_t>(st.i64_or(kBankFeeToleranceVnd, 50000), 0);
    s.quote_qr_include_amount = st.i64_or(kQuoteQrIncludeAmount, 0) != 0;
    return s;
}

// The pulled text when it holds anything besides blanks, else the default.
std::string non_blank_or(const std::string& pulled, std::string_view fallback) {
    return is_blank(pulled) ? std::string(fallback) : pulled;
}

double cloud_pct(double v) {
    if (!std::isfinite(v)) return 0.0;
    return std::clamp(v, 0.0, 100.0);
}

}  // namespace

CompanySettings default_company_settings() { return CompanySettings{}; }

Result<CompanySettings> load_company_settings_locked(db::Connection& connection) {
    auto st = ZTRY(connection.prepare(kSelectCompanySettings));
    if (!ZTRY(st.step())) return default_company_settings();
    return map_company_settings_row(st);
}

Result<CompanySettings> load_company_settings(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    return load_company_settings_locked(*db);
}

std::optional<CompanySettings> normalize_cloud_company_settings(
    const std::optional<CloudCompanySettingsRow>& row) {
    if (!row) return std::nullopt;
    const CloudCompanySettingsRow& r = *row;
    const CompanySettings d = default_company_settings();
    CompanySettings s = d;
    s.id = r.id >= 2 ? r.id : 1;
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
    s.default_custom_columns = column_defs_from_json_value(r.default_custom_columns);
    s.credit_control_mode = credit_control_mode_of(r.credit_control_mode);
    s.min_margin_pct = cloud_pct(r.min_margin_pct);
    s.sales_max_discount_pct = cloud_pct(r.sales_max_discount_pct);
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

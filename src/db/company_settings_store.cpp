#include "db/company_settings_store.h"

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

Result<StoredCompanySettingsRow> read_company_settings_row(const db::Statement& st) {
    StoredCompanySettingsRow r;
    r.id = ZTRY(st.get_i64(kId));
    r.name = ZTRY(st.get_text(kName));
    r.tax_code = ZTRY(st.get_text(kTaxCode));
    r.address = ZTRY(st.get_text(kAddress));
    r.phone = ZTRY(st.get_text(kPhone));
    r.fax = ZTRY(st.get_text(kFax));
    r.email = ZTRY(st.get_text(kEmail));
    r.bank_account = ZTRY(st.get_text(kBankAccount));
    r.bank_bin = ZTRY(st.get_text(kBankBin));
    r.bank_account_no = ZTRY(st.get_text(kBankAccountNo));
    r.bank_account_holder = ZTRY(st.get_text(kBankAccountHolder));
    r.logo_path = ZTRY(st.get_text(kLogoPath));
    r.quote_prefix = ZTRY(st.get_text(kQuotePrefix));
    r.default_terms = ZTRY(st.get_text(kDefaultTerms));
    r.default_custom_columns = ZTRY(st.get_text(kDefaultCustomColumns));
    r.export_accent_color = ZTRY(st.get_text(kExportAccentColor));
    r.export_font_family = ZTRY(st.get_text(kExportFontFamily));
    r.updated_at = ZTRY(st.get_text(kUpdatedAt));
    r.min_margin_pct = st.f64_or(kMinMarginPct, 0.0);
    r.sales_max_discount_pct = st.f64_or(kSalesMaxDiscountPct, 0.0);
    r.default_reservation_hours = st.i64_or(kDefaultReservationHours, 72);
    r.so_prefix = st.text_or(kSoPrefix);
    r.po_prefix = st.text_or(kPoPrefix);
    r.dn_prefix = st.text_or(kDnPrefix);
    r.rma_prefix = st.text_or(kRmaPrefix);
    r.credit_control_mode = st.text_or(kCreditControlMode, "soft");
    r.bank_fee_tolerance_vnd = st.i64_or(kBankFeeToleranceVnd, 50000);
    r.quote_qr_include_amount = st.i64_or(kQuoteQrIncludeAmount, 0);
    return r;
}

}  // namespace

Result<CompanySettings> load_company_settings_locked(db::Connection& connection) {
    auto st = ZTRY(connection.prepare(kSelectCompanySettings));
    if (!ZTRY(st.step())) return default_company_settings();
    return normalize_stored_company_settings(ZTRY(read_company_settings_row(st)));
}

Result<CompanySettings> load_company_settings(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    return load_company_settings_locked(*db);
}

}  // namespace zarem

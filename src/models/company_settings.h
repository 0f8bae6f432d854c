#pragma once
// The company profile, document number prefixes, export style and sales
// policy: the single row (id 1) of company_settings. Every reader goes through
// `load_company_settings`, which never fails for want of a row and turns
// stored values into safe ones.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/json_columns.h"
#include "models/result.h"

namespace zarem {

inline constexpr const char* kDefaultCompanyName = "CÔNG TY TNHH GIẢI PHÁP CÔNG NGHỆ";
inline constexpr const char* kDefaultQuoteTerms =
    "1. Thời gian giao hàng: Theo thỏa thuận.\n"
    "2. Thanh toán: Chuyển khoản 100% trước khi giao hàng.\n"
    "3. Báo giá có hiệu lực trong vòng 15 ngày kể từ ngày phát hành.";
inline constexpr const char* kDefaultExportAccentColor = "#0f172a";
inline constexpr const char* kDefaultExportFontFamily = "Segoe UI";

// A default-constructed record is the built-in default record.
struct CompanySettings {
    std::int64_t id = 1;
    std::string name = kDefaultCompanyName;
    std::string tax_code;
    std::string address;
    std::string phone;
    std::string fax;
    std::string email;
    std::string bank_account;         // one free line for documents
    std::string bank_bin;             // VietQR bank identification number
    std::string bank_account_no;      // VietQR account number
    std::string bank_account_holder;  // VietQR account holder
    std::string logo_path;
    std::string quote_prefix = "BG-";
    std::string so_prefix = "SO-";
    std::string po_prefix = "PO-";
    std::string dn_prefix = "DN-";
    std::string rma_prefix = "RMA-";
    std::string default_terms = kDefaultQuoteTerms;
    std::vector<ColumnDef> default_custom_columns = {{"brand", "Hãng SX", true},
                                                     {"warranty", "Bảo hành", true}};
    std::string export_accent_color = kDefaultExportAccentColor;
    // Stored as the Windows font name; exports map a missing font to an
    // installed one with Vietnamese glyphs.
    std::string export_font_family = kDefaultExportFontFamily;
    double min_margin_pct = 0.0;          // percent; 0 switches the check off
    double sales_max_discount_pct = 0.0;  // percent of the subtotal; 0 switches the cap off
    std::int64_t default_reservation_hours = 72;
    std::string credit_control_mode = "soft";  // exactly "strict" or "soft"
    std::int64_t bank_fee_tolerance_vnd = 50000;
    bool quote_qr_include_amount = false;
    std::string updated_at;

    bool operator==(const CompanySettings&) const = default;
};

// The business operations read the sales-policy fields of the same row into a
// CompanySettings whose other fields hold the defaults.
using SalesPolicy = CompanySettings;

// A company settings row as pulled from the cloud: every key may be absent,
// and then takes the value given here.
struct CloudCompanySettingsRow {
    std::int64_t id = 1;
    std::string name;
    std::string tax_code;
    std::string address;
    std::string phone;
    std::string fax;
    std::string email;
    std::string bank_account;
    std::string bank_bin;
    std::string bank_account_no;
    std::string bank_account_holder;
    std::string logo_path;
    std::string quote_prefix;
    std::string so_prefix;
    std::string po_prefix;
    std::string dn_prefix;
    std::string rma_prefix;
    std::string default_terms;
    nlohmann::json default_custom_columns;  // a JSON text or an array of objects
    std::string export_accent_color;
    std::string export_font_family;
    double min_margin_pct = 0.0;
    double sales_max_discount_pct = 0.0;
    std::int64_t default_reservation_hours = 72;
    std::string credit_control_mode = "soft";
    std::int64_t bank_fee_tolerance_vnd = 50000;
    bool quote_qr_include_amount = false;
    std::string updated_at;
};

// The built-in defaults: used whenever no stored record is at hand, and
// seeded as row 1 of a new database.
CompanySettings default_company_settings();

// Row 1 as the storage reads it, before normalisation. The policy columns
// are read leniently, so an unreadable one arrives here as its default.
struct StoredCompanySettingsRow {
    std::int64_t id = 1;
    std::string name;
    std::string tax_code;
    std::string address;
    std::string phone;
    std::string fax;
    std::string email;
    std::string bank_account;
    std::string bank_bin;
    std::string bank_account_no;
    std::string bank_account_holder;
    std::string logo_path;
    std::string quote_prefix;
    std::string default_terms;
    std::string default_custom_columns;  // JSON text
    std::string export_accent_color;
    std::string export_font_family;
    std::string updated_at;
    double min_margin_pct = 0.0;
    double sales_max_discount_pct = 0.0;
    std::int64_t default_reservation_hours = 72;
    std::string so_prefix;
    std::string po_prefix;
    std::string dn_prefix;
    std::string rma_prefix;
    std::string credit_control_mode = "soft";
    std::int64_t bank_fee_tolerance_vnd = 50000;
    std::int64_t quote_qr_include_amount = 0;
};

// Stored values made safe: unreadable custom columns give none, the colour is
// normalised, blank prefixes and font take their defaults, percentages are
// never negative. Pure; the loads in db/company_settings_store use it.
CompanySettings normalize_stored_company_settings(StoredCompanySettingsRow row);

// A pulled cloud row made safe before it is written into the local row; no
// row gives no record. Pure.
std::optional<CompanySettings> normalize_cloud_company_settings(
    const std::optional<CloudCompanySettingsRow>& row);

}  // namespace zarem

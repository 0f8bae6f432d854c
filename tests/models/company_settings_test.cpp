/*
 * Pins the built-in company record and the rules that turn a row pulled from the cloud into such a
 * record. Normalising replaces blank prefixes and unset numbers with the defaults and brings
 * numbers into their ranges, but leaves plain texts alone, even empty ones. The table-driven test
 * changes one or two fields of a fresh row per case, so each rule is seen apart from the others.
 */
#include "models/company_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "support/test_support.h"

namespace zarem {
namespace {

TEST(CompanySettings, DefaultRecord) {
    const CompanySettings d = default_company_settings();
    EXPECT_EQ(d.id, 1);
    EXPECT_EQ(d.name, "CÔNG TY TNHH GIẢI PHÁP CÔNG NGHỆ");
    EXPECT_EQ(d.default_terms,
              "1. Thời gian giao hàng: Theo thỏa thuận.\n"
              "2. Thanh toán: Chuyển khoản 100% trước khi giao hàng.\n"
              "3. Báo giá có hiệu lực trong vòng 15 ngày kể từ ngày phát hành.");
    // The size is counted in UTF-8 bytes, not letters, and an accented letter takes two or three.
    // It catches a change of spelling form that looks the same on screen.
    EXPECT_EQ(d.default_terms.size(), 190u);
    EXPECT_EQ(d.default_custom_columns,
              (std::vector<ColumnDef>{{"brand", "Hãng SX", true}, {"warranty", "Bảo hành", true}}));
    EXPECT_EQ(d.quote_prefix, "BG-");
    EXPECT_EQ(d.so_prefix, "SO-");
    EXPECT_EQ(d.po_prefix, "PO-");
    EXPECT_EQ(d.dn_prefix, "DN-");
    EXPECT_EQ(d.rma_prefix, "RMA-");
    EXPECT_EQ(d.export_accent_color, "#0f172a");
    EXPECT_EQ(d.export_font_family, "Segoe UI");
    EXPECT_EQ(d.credit_control_mode, "soft");
    EXPECT_EQ(d.default_reservation_hours, 72);
    EXPECT_EQ(d.bank_fee_tolerance_vnd, 50000);
    EXPECT_FALSE(d.quote_qr_include_amount);
    EXPECT_TRUE(d.tax_code.empty() && d.logo_path.empty() && d.updated_at.empty());
}

TEST(CompanySettings, CloudRowNormalisation) {
    // No row at all gives no settings, which the caller can tell from an empty row; that one gives
    // a record filled with defaults.
    EXPECT_EQ(normalize_cloud_company_settings(std::nullopt), std::nullopt);

    struct Case {
        const char* name;
        // Sets only the fields under test on an otherwise default row; check then looks only at
        // what those fields should have become.
        std::function<void(CloudCompanySettingsRow&)> edit;
        std::function<void(const CompanySettings&)> check;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Reservation hours show three outcomes: 0 counts as unset and gives 72, 5000 is cut to the
    // upper limit of 720, and 719 just below it stays.
    const Case cases[] = {
        {"empty row", [](CloudCompanySettingsRow&) {},
         [](const CompanySettings& s) {
             EXPECT_EQ(s.id, 1);
             EXPECT_EQ(s.name, "");  // pulled texts stay, even empty
             EXPECT_EQ(s.default_terms, "");
             // Prefixes are treated unlike the name: a blank one is replaced by its default.
             EXPECT_EQ(s.so_prefix, "SO-");
             EXPECT_EQ(s.quote_prefix, "BG-");
             EXPECT_EQ(s.export_accent_color, "#0f172a");
             EXPECT_EQ(s.export_font_family, "Segoe UI");
             // The built-in record has the brand and warranty columns, but a pulled row without
             // columns gets none. An empty layout is kept as such, not filled in.
             EXPECT_TRUE(s.default_custom_columns.empty());
             EXPECT_EQ(s.default_reservation_hours, 72);
             // An unset tolerance becomes 50000, whereas a stored -1 becomes 0, so a negative
             // value is cut to the lower bound and not taken as missing.
             EXPECT_EQ(s.bank_fee_tolerance_vnd, 50000);
             EXPECT_EQ(s.credit_control_mode, "soft");
         }},
        {"id", [](CloudCompanySettingsRow& r) { r.id = 0; }, [](const CompanySettings& s) { EXPECT_EQ(s.id, 1); }},
        {"id kept from 2", [](CloudCompanySettingsRow& r) { r.id = 2; },
         [](const CompanySettings& s) { EXPECT_EQ(s.id, 2); }},
        {"texts kept unchanged",
         [](CloudCompanySettingsRow& r) {
             // Blanks around a prefix are kept as long as it holds something else; the trimming
             // only decides whether it is blank. A prefix of two spaces, in the next case, does
             // give way to the default.
             r.so_prefix = " S- ";
             r.export_accent_color = "ABC";
             r.name = " X ";
         },
         [](const CompanySettings& s) {
             EXPECT_EQ(s.so_prefix, " S- ");
             EXPECT_EQ(s.export_accent_color, "ABC");  // normalised when loaded from the row
             EXPECT_EQ(s.name, " X ");
         }},
        {"blank prefix", [](CloudCompanySettingsRow& r) { r.rma_prefix = "  "; },
         [](const CompanySettings& s) { EXPECT_EQ(s.rma_prefix, "RMA-"); }},
        {"hours 0", [](CloudCompanySettingsRow& r) { r.default_reservation_hours = 0; },
         [](const CompanySettings& s) { EXPECT_EQ(s.default_reservation_hours, 72); }},
        {"hours 5000", [](CloudCompanySettingsRow& r) { r.default_reservation_hours = 5000; },
         [](const CompanySettings& s) { EXPECT_EQ(s.default_reservation_hours, 720); }},
        {"hours 719", [](CloudCompanySettingsRow& r) { r.default_reservation_hours = 719; },
         [](const CompanySettings& s) { EXPECT_EQ(s.default_reservation_hours, 719); }},
        {"tolerance -1", [](CloudCompanySettingsRow& r) { r.bank_fee_tolerance_vnd = -1; },
         [](const CompanySettings& s) { EXPECT_EQ(s.bank_fee_tolerance_vnd, 0); }},
        {"margin 150 and NaN cap",
         [nan](CloudCompanySettingsRow& r) {
             // 150 is cut to the top of the percentage range, 100, while NaN compares with nothing
             // and needs a rule of its own, giving 0.
             r.min_margin_pct = 150;
             r.sales_max_discount_pct = nan;
         },
         [](const CompanySettings& s) {
             EXPECT_EQ(s.min_margin_pct, 100.0);
             EXPECT_EQ(s.sales_max_discount_pct, 0.0);
         }},
        {"infinite margin and negative cap",
         [inf](CloudCompanySettingsRow& r) {
             // Infinity becomes 0, not 100: values that are not finite are dropped before the
             // range is applied, so infinity is not handled as a very large percentage.
             r.min_margin_pct = inf;
             r.sales_max_discount_pct = -3;
         },
         [](const CompanySettings& s) {
             EXPECT_EQ(s.min_margin_pct, 0.0);
             EXPECT_EQ(s.sales_max_discount_pct, 0.0);
         }},
        {"strict mode", [](CloudCompanySettingsRow& r) { r.credit_control_mode = " Strict"; },
         [](const CompanySettings& s) { EXPECT_EQ(s.credit_control_mode, "strict"); }},
        {"columns as text",
         [](CloudCompanySettingsRow& r) {
             // The columns arrive here as a JSON string that itself holds JSON text, so they have
             // to be parsed a second time.
             r.default_custom_columns = R"([{"key":"brand","label":"Hãng","visible_in_export":false}])";
         },
         [](const CompanySettings& s) {
             EXPECT_EQ(s.default_custom_columns, (std::vector<ColumnDef>{{"brand", "Hãng", false}}));
         }},
        {"columns as number", [](CloudCompanySettingsRow& r) { r.default_custom_columns = 5; },
         [](const CompanySettings& s) { EXPECT_TRUE(s.default_custom_columns.empty()); }},
        {"QR flag", [](CloudCompanySettingsRow& r) { r.quote_qr_include_amount = true; },
         [](const CompanySettings& s) { EXPECT_TRUE(s.quote_qr_include_amount); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh row for each case keeps one edit from leaking into the next.
        CloudCompanySettingsRow row;
        c.edit(row);
        auto s = normalize_cloud_company_settings(row);
        ASSERT_TRUE(s.has_value());
        c.check(*s);
    }
}

}  // namespace
}  // namespace zarem

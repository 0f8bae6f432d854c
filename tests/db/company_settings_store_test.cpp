#include "db/company_settings_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "support/test_support.h"

namespace zarem {
namespace {

class CompanySettingsDb : public ::testing::Test {
protected:
    test::TempDataDir dir;
    db::SharedDatabase shared = test::open_test_database(dir);

    void exec(const char* sql) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db.has_value());
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st.has_value()) << sql << ": " << st.error().full_text();
    }
};

TEST_F(CompanySettingsDb, NewFileAndEmptyTableGiveTheDefaults) {
    auto seeded = load_company_settings(shared);
    ASSERT_TRUE(seeded.has_value()) << seeded.error().full_text();
    EXPECT_EQ(*seeded, default_company_settings());

    exec("DELETE FROM company_settings");
    auto empty = load_company_settings(shared);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->name, "CÔNG TY TNHH GIẢI PHÁP CÔNG NGHỆ");
    EXPECT_EQ(empty->quote_prefix, "BG-");
}

TEST_F(CompanySettingsDb, StoredValuesAreNormalisedOnLoad) {
    struct Case {
        const char* name;
        const char* update;
        std::function<void(const CompanySettings&)> check;
    };
    const Case cases[] = {
        {"blank so_prefix", "UPDATE company_settings SET so_prefix = '   '",
         [](const CompanySettings& s) { EXPECT_EQ(s.so_prefix, "SO-"); }},
        {"padded prefixes trimmed",
         "UPDATE company_settings SET so_prefix = ' SX- ', po_prefix = ' P ', dn_prefix = '', rma_prefix = ' R-'",
         [](const CompanySettings& s) {
             EXPECT_EQ(s.so_prefix, "SX-");
             EXPECT_EQ(s.po_prefix, "P");
             EXPECT_EQ(s.dn_prefix, "DN-");
             EXPECT_EQ(s.rma_prefix, "R-");
         }},
        {"quote prefix kept as stored", "UPDATE company_settings SET quote_prefix = ' BG- '",
         [](const CompanySettings& s) { EXPECT_EQ(s.quote_prefix, " BG- "); }},
        {"upper-case colour", "UPDATE company_settings SET export_accent_color = '#ABCDEF'",
         [](const CompanySettings& s) { EXPECT_EQ(s.export_accent_color, "#abcdef"); }},
        {"colour without #", "UPDATE company_settings SET export_accent_color = ' 12aB9f '",
         [](const CompanySettings& s) { EXPECT_EQ(s.export_accent_color, "#12ab9f"); }},
        {"three-digit colour", "UPDATE company_settings SET export_accent_color = '#abc'",
         [](const CompanySettings& s) { EXPECT_EQ(s.export_accent_color, "#0f172a"); }},
        {"padded font kept", "UPDATE company_settings SET export_font_family = '  Arial '",
         [](const CompanySettings& s) { EXPECT_EQ(s.export_font_family, "  Arial "); }},
        {"blank font", "UPDATE company_settings SET export_font_family = '   '",
         [](const CompanySettings& s) { EXPECT_EQ(s.export_font_family, "Segoe UI"); }},
        {"strict in capitals", "UPDATE company_settings SET credit_control_mode = '  STRICT '",
         [](const CompanySettings& s) { EXPECT_EQ(s.credit_control_mode, "strict"); }},
        {"other mode word", "UPDATE company_settings SET credit_control_mode = 'hard'",
         [](const CompanySettings& s) { EXPECT_EQ(s.credit_control_mode, "soft"); }},
        {"reservation hours 0", "UPDATE company_settings SET default_reservation_hours = 0",
         [](const CompanySettings& s) { EXPECT_EQ(s.default_reservation_hours, 72); }},
        {"reservation hours 5000", "UPDATE company_settings SET default_reservation_hours = 5000",
         [](const CompanySettings& s) { EXPECT_EQ(s.default_reservation_hours, 5000); }},
        {"unreadable hours", "UPDATE company_settings SET default_reservation_hours = 'x'",
         [](const CompanySettings& s) { EXPECT_EQ(s.default_reservation_hours, 72); }},
        {"negative tolerance", "UPDATE company_settings SET bank_fee_tolerance_vnd = -1",
         [](const CompanySettings& s) { EXPECT_EQ(s.bank_fee_tolerance_vnd, 0); }},
        {"unreadable tolerance", "UPDATE company_settings SET bank_fee_tolerance_vnd = 'x'",
         [](const CompanySettings& s) { EXPECT_EQ(s.bank_fee_tolerance_vnd, 50000); }},
        {"negative margin", "UPDATE company_settings SET min_margin_pct = -5, sales_max_discount_pct = 12.5",
         [](const CompanySettings& s) {
             EXPECT_EQ(s.min_margin_pct, 0.0);
             EXPECT_EQ(s.sales_max_discount_pct, 12.5);
         }},
        {"unreadable discount cap", "UPDATE company_settings SET sales_max_discount_pct = 'abc'",
         [](const CompanySettings& s) { EXPECT_EQ(s.sales_max_discount_pct, 0.0); }},
        {"QR flag", "UPDATE company_settings SET quote_qr_include_amount = 2",
         [](const CompanySettings& s) { EXPECT_TRUE(s.quote_qr_include_amount); }},
        {"damaged columns JSON", "UPDATE company_settings SET default_custom_columns = '[{\"key\":1}]'",
         [](const CompanySettings& s) { EXPECT_TRUE(s.default_custom_columns.empty()); }},
        {"stored columns",
         "UPDATE company_settings SET default_custom_columns = "
         "'[{\"key\":\"lead_time\",\"label\":\"Giao hàng\",\"visible_in_export\":false}]'",
         [](const CompanySettings& s) {
             EXPECT_EQ(s.default_custom_columns, (std::vector<ColumnDef>{{"lead_time", "Giao hàng", false}}));
         }},
        {"texts unchanged", "UPDATE company_settings SET name = '', tax_code = ' 0101 ', updated_at = 'x'",
         [](const CompanySettings& s) {
             EXPECT_EQ(s.name, "");
             EXPECT_EQ(s.tax_code, " 0101 ");
             EXPECT_EQ(s.updated_at, "x");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM company_settings; INSERT INTO company_settings (id) VALUES (1)");
        exec(c.update);
        auto s = load_company_settings(shared);
        ASSERT_TRUE(s.has_value()) << s.error().full_text();
        c.check(*s);
    }
}

TEST_F(CompanySettingsDb, UnreadableProfileColumnFailsTheLoad) {
    // A BLOB is no text: the profile columns are required reads.
    exec("UPDATE company_settings SET name = X'00FF'");
    EXPECT_FALSE(load_company_settings(shared).has_value());
    exec("UPDATE company_settings SET name = 'A', export_font_family = X'01'");
    EXPECT_FALSE(load_company_settings(shared).has_value());
    exec("UPDATE company_settings SET export_font_family = 'Arial', so_prefix = X'01'");
    auto s = load_company_settings(shared);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->so_prefix, "SO-");
}

TEST_F(CompanySettingsDb, LockedVariantServesOpenTransactions) {
    exec("UPDATE company_settings SET po_prefix = ' PX- '");
    auto db = lock_database(shared);
    ASSERT_TRUE(db.has_value());
    auto tx = db::Transaction::deferred(**db);
    ASSERT_TRUE(tx.has_value());
    auto s = load_company_settings_locked(**db);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->po_prefix, "PX-");
}

}  // namespace
}  // namespace zarem
